#include "platform/cp932_posix.h"

#include <gtest/gtest.h>

#include <string>

#include "support/sjis.h"

namespace mail2ren {
namespace {

using testing::sjis;

TEST(Cp932ConversionTest, JapaneseReachesEveryConsoleEncodingAndComesBack) {
  struct Case {
    ConsoleEncoding encoding;
    std::string text;  // "受信箱 終了 ①" in that encoding
  };
  const Case cases[] = {
      {ConsoleEncoding::utf8, "受信箱 終了 ①"},
      {ConsoleEncoding::euc_jp, "\xBC\xF5\xBF\xAE\xC8\xA2 \xBD\xAA\xCE\xBB \xAD\xA1"},
      {ConsoleEncoding::cp932, sjis("受信箱 終了 ①")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp932_to_encoding(sjis("受信箱 終了 ①"), c.encoding), c.text);
    EXPECT_EQ(encoding_to_cp932(c.text, c.encoding), sjis("受信箱 終了 ①"));
  }
}

TEST(Cp932ConversionTest, ACharacterThatDoesNotConvertBecomesOneQuestionMark) {
  struct Case {
    const char* what;
    ConsoleEncoding encoding;
    bool from_cp932;
    std::string in, want;
  };
  const Case cases[] = {
      // 0x85 0x40 is a lead byte and an "@" that CP932 leaves unassigned: the
      // "@" must not appear on its own.
      {"an unassigned CP932 pair", ConsoleEncoding::utf8, true, "a\x85\x40z", "a?z"},
      {"an unassigned CP932 pair to EUC-JP", ConsoleEncoding::euc_jp, true, "a\x85\x40z", "a?z"},
      {"a byte that is no CP932 text", ConsoleEncoding::utf8, true, "a\x80z", "a?z"},
      {"a lead byte at the end", ConsoleEncoding::utf8, true, "a\x82", "a?"},
      {"a letter without a CP932 form", ConsoleEncoding::utf8, false, "caf\xC3\xA9!", "caf?!"},
      {"a four-byte character", ConsoleEncoding::utf8, false, "a\xF0\x9F\x98\x80z", "a?z"},
      {"a broken UTF-8 sequence", ConsoleEncoding::utf8, false, "a\xE3\x81z", "a?z"},
      {"a stray EUC-JP byte", ConsoleEncoding::euc_jp, false, "a\xA4z", "a?z"},
  };
  for (const Case& c : cases) {
    std::string got = c.from_cp932 ? cp932_to_encoding(c.in, c.encoding) : encoding_to_cp932(c.in, c.encoding);
    EXPECT_EQ(got, c.want) << c.what;
  }
}

TEST(Cp932ConversionTest, ExactConversionRefusesWhatDoesNotConvert) {
  std::string out;
  EXPECT_TRUE(cp932_to_encoding_exact(sjis("知子.ren"), ConsoleEncoding::utf8, out));
  EXPECT_EQ(out, "知子.ren");
  EXPECT_FALSE(cp932_to_encoding_exact("a\x80", ConsoleEncoding::utf8, out));
  EXPECT_TRUE(cp932_to_encoding_exact("a\x80", ConsoleEncoding::cp932, out));
  EXPECT_EQ(out, "a\x80");
}

}  // namespace
}  // namespace mail2ren
