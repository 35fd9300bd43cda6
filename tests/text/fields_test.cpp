#include "text/fields.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>

#include "support/sjis.h"
#include "text/bytes.h"
#include "text/failure.h"

namespace mail2ren {
namespace {

using testing::sjis;

TEST(CutsTest, FitsTheWidthWithoutSplittingACharacter) {
  const std::string ab_yamada = sjis("AB山田");  // 6 bytes, 山 at bytes 3 and 4
  struct Case {
    std::string s;
    int width;
    std::string want;
  };
  const Case cases[] = {
      {"abcdefghij", 17, "abcdefghij"},
      {"abcdefghij", 10, "abcdefghij"},
      {"abcdefghij", 9, "abcdefghi"},
      {ab_yamada, 3, "AB "},
      {ab_yamada, 4, sjis("AB山")},
      {ab_yamada, 5, sjis("AB山") + " "},
      {ab_yamada, 6, ab_yamada},
      {"", 17, ""},
      {"abc", 0, ""},
      {sjis("山"), 1, " "},
      // A half-width katakana after the cut is a whole character.
      {"abc\xB6\xDE", 3, "abc"},
      {"ab\xB6\xDE", 3, "ab\xB6"},
      // Byte 3 is the second half of 山, so the cut falls between characters.
      {sjis("A山B"), 3, sjis("A山")},
      // A lead byte at the very end is a character of its own.
      {"ab\x82", 2, "ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(CUTS(c.s, c.width), c.want) << c.s << " " << c.width;
}

TEST(CutsTest, CutsWhereAWalkOverTheCharactersFromTheStartWould) {
  // Bytes drawn from the classes that matter: ASCII, lead bytes of both
  // ranges, and bytes that are only ever second halves or half-width kana.
  const unsigned char pool[] = {'a', ' ', 0x40, 0x7E, 0x81, 0x9F, 0xE0, 0xFC, 0xA0, 0xB6, 0xDF, 0xFD};
  std::mt19937 random(22);
  for (int round = 0; round < 20000; ++round) {
    std::string s(1 + random() % 40, '\0');
    for (char& c : s) c = static_cast<char>(pool[random() % std::size(pool)]);
    const int width = static_cast<int>(random() % (s.size() + 2));
    std::size_t at = 0;  // the first byte of the character that holds byte width - 1
    std::string want = s;
    if (static_cast<std::size_t>(width) < s.size()) {
      while (width > 0 && at + 1 < static_cast<std::size_t>(width))
        at += is_lead_byte(static_cast<unsigned char>(s[at])) ? 2 : 1;
      const bool split = width > 0 && at + 1 == static_cast<std::size_t>(width) &&
                         is_lead_byte(static_cast<unsigned char>(s[at]));
      want = split ? s.substr(0, at) + " " : s.substr(0, static_cast<std::size_t>(width));
    }
    ASSERT_EQ(CUTS(s, width), want) << ::testing::PrintToString(s) << " " << width;
  }
}

TEST(CutsTest, DoubleByteTextAtOddWidthEndsInASpace) {
  std::string kanji;
  for (int i = 0; i < 20; ++i) kanji += sjis("漢");
  const std::string got = CUTS(kanji, 35);
  EXPECT_EQ(got, kanji.substr(0, 34) + " ");
}

TEST(CutsTest, PaddedSubjectAlwaysFillsTheTitleWidth) {
  const std::string padding(39, ' ');
  const std::string subjects[] = {"", "Re: meeting", sjis("会議のお知らせについて"),
                                  "x" + sjis("日本語の件名がとても長くて切られる"),
                                  sjis("ｶﾀｶﾅと漢字ﾐｯｸｽの件名です")};
  for (const std::string& subject : subjects) {
    const std::string padded = subject + padding;
    const std::string got = CUTS(padded, 35);
    ASSERT_EQ(got.size(), 35u) << subject;
    EXPECT_EQ(got.substr(0, 34), padded.substr(0, 34)) << subject;
    EXPECT_TRUE(got[34] == padded[34] || got[34] == ' ') << subject;
  }
}

TEST(CutsTest, NegativeWidthRaises5) {
  try {
    CUTS("abc", -1);
    ADD_FAILURE() << "no failure raised";
  } catch (const Failure& f) {
    EXPECT_EQ(f.number(), error::illegal_argument);
  }
}

TEST(UnquoteTest, TakesTheNameOutOfItsQuotes) {
  struct Case {
    std::string s, want;
  };
  const Case cases[] = {
      {"\"Taro Yamada\" ", "Taro Yamada"},
      {"  \"Taro Yamada\"", "Taro Yamada"},
      {"\"" + sjis("山田") + "\"" + sjis("　"), sjis("山田")},
      {sjis("　") + "\"" + sjis("山田 太郎") + "\" ", sjis("山田 太郎")},
      // No quote: the argument itself, spaces and all.
      {"Taro ", "Taro "},
      {sjis("　山田　"), sjis("　山田　")},
      {"", ""},
      {"   ", "   "},
      // No closing quote: the text ends before the last character.
      {"\"Taro", "Tar"},
      {"\"Taro ", "Tar"},
      // The first character goes whatever it is; the name ends before the
      // next quote.
      {"Taro \"Y\"", "aro "},
      {"\"a\"b\"", "a"},
      {"\"\"", ""},
      {"x\"", ""},
      // A 0x22 that completes a double-byte character is not a quote.
      {"\"" + std::string("\x88\x22") + "\"", "\x88\x22"},
      {"\x88\x22" "abc", "\x88\x22" "abc"},
  };
  for (const Case& c : cases) EXPECT_EQ(UNQUOTE(c.s), c.want) << c.s;
}

// A From header holding a stray quote before its address must not stop the
// conversion of the folder.
TEST(UnquoteTest, LoneQuoteGivesTheEmptyName) {
  const std::string cases[] = {"\"", " \" ", sjis("　\"　")};
  for (const std::string& s : cases) {
    EXPECT_NO_THROW(EXPECT_EQ(UNQUOTE(s), "") << s);
  }
}

}  // namespace
}  // namespace mail2ren
