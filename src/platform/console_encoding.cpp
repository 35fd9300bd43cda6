#include "platform/console_encoding.h"

#include <string>

namespace mail2ren {
namespace {

/// A name in lower case without "-" and "_", so that "EUC-JP", "eucJP" and
/// "euc_jp" compare equal.
std::string folded(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    if (c == '-' || c == '_') continue;
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

/// The codeset part of a locale name "language_TERRITORY.codeset@modifier";
/// empty when the name has none ("C", "POSIX", "ja_JP").
std::string_view codeset_of_locale_name(std::string_view name) {
  std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return {};
  std::string_view codeset = name.substr(dot + 1);
  return codeset.substr(0, codeset.find('@'));
}

}  // namespace

std::optional<ConsoleEncoding> encoding_named(std::string_view name) {
  const std::string f = folded(name);
  if (f == "utf8") return ConsoleEncoding::utf8;
  if (f == "eucjp" || f == "ujis" || f == "eucjpms") return ConsoleEncoding::euc_jp;
  if (f == "cp932" || f == "sjis" || f == "shiftjis" || f == "windows31j" || f == "ms932" || f == "pck")
    return ConsoleEncoding::cp932;
  return std::nullopt;
}

std::optional<ConsoleEncodingChoice> decide_console_encoding(const EncodingSources& sources) {
  if (sources.option) return ConsoleEncodingChoice{*sources.option, true};
  if (!sources.variable.empty()) {
    std::optional<ConsoleEncoding> named = encoding_named(sources.variable);
    if (!named) return std::nullopt;
    return ConsoleEncodingChoice{*named, true};
  }
  std::optional<ConsoleEncoding> found;
  if (sources.locale_codeset) {
    found = encoding_named(*sources.locale_codeset);
  } else {
    // A locale that is named but not installed (common in containers) still
    // says what the terminal shows.
    for (std::string_view name : {sources.lc_all, sources.lc_ctype, sources.lang}) {
      if (name.empty()) continue;
      found = encoding_named(codeset_of_locale_name(name));
      break;
    }
  }
  if (found) return ConsoleEncodingChoice{*found, true};
  return ConsoleEncodingChoice{ConsoleEncoding::cp932, false};
}

}  // namespace mail2ren
