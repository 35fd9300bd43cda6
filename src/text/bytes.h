#pragma once
// Byte strings: all text is Shift-JIS (CP932) held as bytes. Positions are
// 1-based and a search that finds nothing gives 0. Counts below 0 raise error 5,
// which callers rely on (a count computed from a failed search becomes -1).

#include <string>
#include <string_view>

namespace mail2ren {

/// A Shift-JIS byte string of any length.
using SjisString = std::string;

/// The full-width space, 0x81 0x40.
inline constexpr std::string_view full_width_space = "\x81\x40";

/// True for a byte that starts a double-byte character (0x81..0x9F, 0xE0..0xFC).
constexpr bool is_lead_byte(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

int byte_length(std::string_view s);
/// The first n bytes; all of s when n is at least its length. REQUIRES n >= 0, else 5.
SjisString byte_left(std::string_view s, int n);
/// The last n bytes, with the rules of byte_left.
SjisString byte_right(std::string_view s, int n);
/// The bytes from position start to the end. REQUIRES start >= 1, else 5.
SjisString byte_mid(std::string_view s, int start);
/// n bytes from position start, fewer when the text ends first.
SjisString byte_mid(std::string_view s, int start, int n);
/// Position of needle in haystack at or after start, ignoring character
/// boundaries; 0 when not found. An empty needle gives start when start lies
/// within a non-empty haystack. REQUIRES start >= 1, else 5.
int byte_find(int start, std::string_view haystack, std::string_view needle);

/// Removes leading spaces and full-width spaces in any mixture.
SjisString trim_leading_spaces(std::string_view s);
/// The same, as a view into s.
std::string_view skip_leading_spaces(std::string_view s);
/// a..z to A..Z, leaving both bytes of every double-byte character alone.
SjisString ascii_upper(std::string_view s);
/// A..Z to a..z, leaving both bytes of every double-byte character alone.
SjisString ascii_lower(std::string_view s);
/// ascii_lower in place.
void make_ascii_lower(SjisString& s);

}  // namespace mail2ren
