#include "platform/console_encoding.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace mail2ren {
namespace {

constexpr auto cp932 = ConsoleEncoding::cp932;
constexpr auto utf8 = ConsoleEncoding::utf8;
constexpr auto euc_jp = ConsoleEncoding::euc_jp;

std::string describe(std::optional<ConsoleEncoding> e) {
  if (!e) return "none";
  switch (*e) {
    case ConsoleEncoding::cp932: return "cp932";
    case ConsoleEncoding::utf8: return "utf8";
    case ConsoleEncoding::euc_jp: return "euc_jp";
  }
  return "?";
}

TEST(EncodingNamedTest, UsualSpellingsInAnyCaseAndNothingElse) {
  struct Case {
    const char* name;
    std::optional<ConsoleEncoding> want;
  };
  const Case cases[] = {
      {"utf-8", utf8},        {"UTF-8", utf8},         {"utf8", utf8},         {"UTF8", utf8},
      {"euc-jp", euc_jp},     {"EUC-JP", euc_jp},      {"eucJP", euc_jp},      {"eucjp", euc_jp},
      {"ujis", euc_jp},       {"cp932", cp932},        {"CP932", cp932},       {"SJIS", cp932},
      {"Shift_JIS", cp932},   {"shift-jis", cp932},    {"Windows-31J", cp932}, {"PCK", cp932},
      // Codesets that cannot show Japanese, and near misses.
      {"ANSI_X3.4-1968", {}}, {"US-ASCII", {}},        {"ISO-8859-1", {}},     {"", {}},
      {"utf-16", {}},         {"euc-kr", {}},          {"utf-8 ", {}},         {"jis", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(encoding_named(c.name)), describe(c.want)) << c.name;
}

TEST(DecideConsoleEncodingTest, OptionThenVariableThenLocaleThenTheNamedCodeset) {
  struct Case {
    const char* what;
    EncodingSources sources;
    ConsoleEncoding want;
    bool shows_japanese;
  };
  const std::optional<std::string_view> not_set_up;  // setlocale(LC_CTYPE, "") failed
  const Case cases[] = {
      // The locale decides when it can be set, whatever the variables name.
      {"an installed UTF-8 locale", {{}, "", "UTF-8", "", "", "en_US.UTF-8"}, utf8, true},
      {"an installed EUC-JP locale", {{}, "", "EUC-JP", "", "", "ja_JP.eucJP"}, euc_jp, true},
      {"an installed Shift-JIS locale", {{}, "", "SHIFT_JIS", "", "", "ja_JP.SJIS"}, cp932, true},
      {"LC_ALL=C over a UTF-8 LANG", {{}, "", "ANSI_X3.4-1968", "C", "", "ja_JP.UTF-8"}, cp932, false},
      {"nothing set: the C locale", {{}, "", "ANSI_X3.4-1968", "", "", ""}, cp932, false},
      {"a Latin-1 locale", {{}, "", "ISO-8859-1", "", "", "de_DE.ISO-8859-1"}, cp932, false},
      // A locale that is named but not installed: its name decides, and the
      // first of LC_ALL, LC_CTYPE and LANG that is set.
      {"LANG=ja_JP.UTF-8 not installed", {{}, "", not_set_up, "", "", "ja_JP.UTF-8"}, utf8, true},
      {"LANG=ja_JP.eucJP not installed", {{}, "", not_set_up, "", "", "ja_JP.eucJP"}, euc_jp, true},
      {"LANG=ja_JP.utf8@modifier", {{}, "", not_set_up, "", "", "ja_JP.utf8@cjknarrow"}, utf8, true},
      {"LC_CTYPE before LANG", {{}, "", not_set_up, "", "ja_JP.eucJP", "ja_JP.UTF-8"}, euc_jp, true},
      {"LC_ALL before LC_CTYPE", {{}, "", not_set_up, "ja_JP.SJIS", "ja_JP.eucJP", ""}, cp932, true},
      {"the first set one decides alone", {{}, "", not_set_up, "xx_YY", "", "ja_JP.UTF-8"}, cp932, false},
      {"a name without a codeset", {{}, "", not_set_up, "", "", "ja_JP"}, cp932, false},
      {"C named but not settable", {{}, "", not_set_up, "", "", "C"}, cp932, false},
      // MAIL2REN_ENCODING over the locale; the option over both.
      {"the variable over C", {{}, "utf-8", "ANSI_X3.4-1968", "C", "", ""}, utf8, true},
      {"the variable over UTF-8", {{}, "euc-jp", "UTF-8", "", "", "C.UTF-8"}, euc_jp, true},
      {"cp932 asked for under C", {{}, "cp932", "ANSI_X3.4-1968", "C", "", ""}, cp932, true},
      {"the option over C", {utf8, "", "ANSI_X3.4-1968", "C", "", ""}, utf8, true},
      {"the option over the variable", {euc_jp, "utf-8", "UTF-8", "", "", ""}, euc_jp, true},
      {"the option over a bad variable", {cp932, "klingon", "UTF-8", "", "", ""}, cp932, true},
  };
  for (const Case& c : cases) {
    std::optional<ConsoleEncodingChoice> got = decide_console_encoding(c.sources);
    ASSERT_TRUE(got.has_value()) << c.what;
    EXPECT_EQ(describe(got->encoding), describe(c.want)) << c.what;
    EXPECT_EQ(got->shows_japanese, c.shows_japanese) << c.what;
  }
}

TEST(DecideConsoleEncodingTest, AVariableNamingNoEncodingIsRefused) {
  EncodingSources sources;
  sources.variable = "latin1";
  sources.locale_codeset = "UTF-8";
  EXPECT_FALSE(decide_console_encoding(sources).has_value());
}

}  // namespace
}  // namespace mail2ren
