#pragma once
// CP932 and the locale's UTF-8, through iconv. Only the POSIX platform files
// use this: inside the program all text stays CP932.

#include <string>
#include <string_view>

namespace mail2ren {

/// True when the locale's codeset (LC_ALL, LC_CTYPE, LANG) is UTF-8.
bool locale_is_utf8();

/// CP932 to UTF-8; a byte that is not CP932 text becomes "?".
std::string cp932_to_utf8(std::string_view cp932);
/// UTF-8 to CP932; a character without a CP932 form becomes "?".
std::string utf8_to_cp932(std::string_view utf8);
/// CP932 to UTF-8 when every byte converts; otherwise false.
bool cp932_to_utf8_exact(std::string_view cp932, std::string& utf8);
/// UTF-8 to CP932 when every character converts; otherwise false.
bool utf8_to_cp932_exact(std::string_view utf8, std::string& cp932);

}  // namespace mail2ren
