#pragma once
// Characters of a Shift-JIS string: a lead byte and the byte after it form one
// character whatever that byte is; a lead byte at the very end is a character
// by itself. Positions are 1-based and count characters.

#include <string_view>

#include "text/bytes.h"

namespace mail2ren {

/// Number of characters: bytes minus complete double-byte characters.
int char_count(std::string_view s);
/// The bytes of the first n characters. REQUIRES n >= 0, else 5.
SjisString char_left(std::string_view s, int n);
/// n characters from character position start. REQUIRES start >= 1, n >= 0.
SjisString char_mid(std::string_view s, int start, int n);
/// Character position of needle found on a character boundary at or after
/// character position start; 0 when not found. REQUIRES start >= 1, else 5.
int char_find(int start, std::string_view haystack, std::string_view needle);
/// 1 when the n-th character begins with a lead byte, else 0.
/// REQUIRES 1 <= n <= char_count(s), else 5.
int is_double_byte_char(std::string_view s, int n);
/// Removes leading and trailing spaces and full-width spaces.
SjisString trim_spaces(std::string_view s);
/// Folds full-width ASCII and katakana to their half-width forms.
SjisString to_half_width(std::string_view s);
/// to_half_width into `out`, which keeps its room; `s` lies outside it.
void to_half_width(std::string_view s, SjisString& out);

}  // namespace mail2ren
