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

}  // namespace mail2ren
