#include "text/display.h"

#include <algorithm>

namespace mail2ren {

bool has_control_bytes(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return is_control_byte(static_cast<unsigned char>(c)); });
}

SjisString caret_notation(std::string_view s) {
  SjisString out;
  out.reserve(s.size() + 8);
  for (char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (is_control_byte(b)) {
      out += '^';
      // The printable partner of a control byte differs from it in bit 6
      // alone: 1 -> 'A', 27 -> '[', 127 -> '?'.
      out += static_cast<char>(b ^ 0x40);
    } else {
      out += c;
    }
  }
  return out;
}

SjisString shown_mail_bytes(std::string_view s) {
  SjisString out;
  out.reserve(s.size() + 8);
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (is_lead_byte(b) && i + 1 < s.size()) {
      const auto t = static_cast<unsigned char>(s[i + 1]);
      if ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC)) {
        out.append(s.substr(i, 2));
        ++i;
        continue;
      }
    }
    if (b < 0x80 || (b >= 0xA1 && b <= 0xDF)) {
      out += s[i];
      continue;
    }
    out += '<';
    out += "0123456789ABCDEF"[b >> 4];
    out += "0123456789ABCDEF"[b & 0xF];
    out += '>';
  }
  return out;
}

}  // namespace mail2ren
