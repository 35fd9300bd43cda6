#pragma once
// The console's encoding: which bytes the screen gets for the system's CP932
// text, decided once at start. The card files and AL-Mail's files never
// depend on it.

#include <optional>
#include <string_view>

namespace mail2ren {

enum class ConsoleEncoding { cp932, utf8, euc_jp };

struct ConsoleEncodingChoice {
  ConsoleEncoding encoding = ConsoleEncoding::cp932;
  /// False when nothing named an encoding that shows Japanese (the C or
  /// POSIX locale, a Latin-1 one): CP932 bytes then, as scripts expect.
  bool shows_japanese = false;
};

/// The encoding a name stands for: an --encoding= value, MAIL2REN_ENCODING,
/// a codeset as nl_langinfo(CODESET) gives it or a locale name spells it
/// after its ".". "utf-8", "euc-jp", "cp932" and their usual spellings
/// ("UTF8", "eucJP", "ujis", "Shift_JIS", "SJIS") in any case; nullopt for
/// anything else, such as a codeset that cannot show Japanese
/// ("ANSI_X3.4-1968", "ISO-8859-1").
std::optional<ConsoleEncoding> encoding_named(std::string_view name);

/// Everything the decision looks at; an empty text stands for a variable
/// that is unset or empty.
struct EncodingSources {
  std::optional<ConsoleEncoding> option;  ///< --encoding=
  std::string_view variable;              ///< MAIL2REN_ENCODING
  /// nl_langinfo(CODESET) when setlocale(LC_CTYPE, "") succeeded.
  std::optional<std::string_view> locale_codeset;
  std::string_view lc_all, lc_ctype, lang;
};

/// The option, else MAIL2REN_ENCODING, else the locale's codeset when the
/// locale could be set, else the codeset named in the first of LC_ALL,
/// LC_CTYPE and LANG that is set; CP932 that does not show Japanese when
/// none of them names a Japanese encoding. nullopt when MAIL2REN_ENCODING
/// names no encoding.
std::optional<ConsoleEncodingChoice> decide_console_encoding(const EncodingSources& sources);

/// This process's choice for the console, from `option` and its
/// environment (on Windows the console shows Japanese whatever the choice).
/// nullopt when MAIL2REN_ENCODING names no encoding.
std::optional<ConsoleEncodingChoice> system_console_encoding(std::optional<ConsoleEncoding> option);

/// Writes CP932 text to standard output as the console shows it; false when
/// not all of it could be written.
bool write_standard_output(std::string_view cp932_text, ConsoleEncoding encoding);

}  // namespace mail2ren
