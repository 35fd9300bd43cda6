#include "text/fields.h"

#include <cstddef>

#include "text/chars.h"
#include "text/failure.h"

namespace mail2ren {

SjisString CUTS(std::string_view s, int width) {
  SjisString out;
  assign_cut(out, s, width);
  return out;
}

void assign_cut(SjisString& out, std::string_view s, int width) {
  const WidthCut cut = cut_to_width(s, width);
  out.assign(cut.kept);
  if (cut.space) out.push_back(' ');
}

WidthCut cut_to_width(std::string_view s, int width) {
  if (width < 0) raise_failure(error::illegal_argument);
  const auto w = static_cast<std::size_t>(width);
  if (s.size() <= w) return {s};
  // The same character count with one byte more means byte `width` opens a
  // double-byte character that the next byte closes: that character gives
  // way to a space, so the result still fills the whole width.
  // Whether a character begins at byte width - 1 with a lead byte is told
  // from the bytes just before it, not from a walk from the start: a byte
  // that cannot lead ends a character (its own, or as the second half of
  // one), so from the byte after it on every lead byte begins a character
  // of two, and only the parity of that run counts.
  if (w == 0) return {};
  const std::size_t last = w - 1;
  if (!is_lead_byte(static_cast<unsigned char>(s[last]))) return {s.substr(0, w)};
  std::size_t run = last;
  while (run > 0 && is_lead_byte(static_cast<unsigned char>(s[run - 1]))) --run;
  if ((last - run) % 2 == 0) return {s.substr(0, last), true};
  return {s.substr(0, w)};
}

SjisString UNQUOTE(std::string_view s) {
  static const SjisString quote = to_half_width("\"");
  const SjisString t = trim_spaces(s);
  if (char_find(1, t, quote) == 0) return SjisString(s);
  int end = char_find(2, t, quote);
  if (end == 0) end = char_count(t);
  // A stray quote on its own leaves no name to take out. It must not stop the
  // conversion: a From header such as `" <taro-address>` is real mail.
  if (end < 2) return {};
  return char_mid(t, 2, end - 2);
}

}  // namespace mail2ren
