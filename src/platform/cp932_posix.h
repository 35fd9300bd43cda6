#pragma once
// CP932 and the locale's encodings (UTF-8, EUC-JP), through iconv. Only the
// POSIX platform files use this: inside the program all text stays CP932.

#include <string>
#include <string_view>

#include "platform/console_encoding.h"

namespace mail2ren {

/// What the environment's locale says (asked once): the locale's codeset
/// when setlocale(LC_CTYPE, "") succeeds, else the codeset named in LC_ALL,
/// LC_CTYPE or LANG; neither --encoding nor MAIL2REN_ENCODING counts here.
ConsoleEncodingChoice locale_encoding();
/// The locale part of the decision's sources, for this process.
EncodingSources locale_encoding_sources();

/// CP932 to `to`; a character that is not CP932 text or has no form in
/// `to` becomes "?". CP932 stays as it is.
std::string cp932_to_encoding(std::string_view cp932, ConsoleEncoding to);
/// `from` to CP932; a character without a CP932 form becomes "?".
std::string encoding_to_cp932(std::string_view text, ConsoleEncoding from);
/// CP932 to `to` when every character converts; otherwise false.
bool cp932_to_encoding_exact(std::string_view cp932, ConsoleEncoding to, std::string& out);
/// `from` to CP932 when every character converts; otherwise false.
bool encoding_to_cp932_exact(std::string_view text, ConsoleEncoding from, std::string& cp932);

}  // namespace mail2ren
