#include "text/chars.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/failures.h"
#include "support/sjis.h"
#include "text/failure.h"

namespace mail2ren {
namespace {

using testing::sjis;

using testing::expect_failure;

TEST(CharCountTest, CountsADoubleByteCharacterOnce) {
  struct Case {
    std::string s;
    int want;
  };
  const Case cases[] = {
      {"", 0},
      {"A", 1},
      {sjis("Aア"), 2},
      {"A\x82", 2},  // a lone lead byte at the end is a character of its own
      {sjis("山田"), 2},
      {"\xB1\xB2\xDE", 3},  // half-width katakana are single bytes
      // Whatever follows a lead byte is its second byte, a space or a digit too.
      {"\x82 \x82" "1", 2},
      {sjis("　") + " " + sjis("　"), 3},
  };
  for (const Case& c : cases) EXPECT_EQ(char_count(c.s), c.want) << c.s;
}

TEST(CharCutsTest, LeftAndMidNeverSplitACharacter) {
  const std::string three_kanji = sjis("山田花");
  const std::string a_kanji_b = sjis("A山B");
  struct Case {
    std::string got, want;
  };
  const Case cases[] = {
      {char_left(three_kanji, 2), three_kanji.substr(0, 4)},
      {char_left(three_kanji, 3), three_kanji},
      {char_left(three_kanji, 9), three_kanji},
      {char_left(three_kanji, 0), ""},
      {char_left("", 2), ""},
      {char_left("ab\x82", 3), "ab\x82"},
      {char_left(sjis("Aア") + "B", 2), sjis("Aア")},
      {char_mid(a_kanji_b, 2, 1), sjis("山")},
      {char_mid(a_kanji_b, 1, 2), sjis("A山")},
      {char_mid(a_kanji_b, 2, 9), sjis("山B")},
      {char_mid(a_kanji_b, 3, 1), "B"},
      {char_mid(a_kanji_b, 4, 1), ""},
      {char_mid(a_kanji_b, 2, 0), ""},
      {char_mid("ab\x82", 3, 1), "\x82"},
      {char_mid("", 1, 1), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
  // The byte cut of the same text goes through the second kanji.
  EXPECT_EQ(byte_left(three_kanji, 3), three_kanji.substr(0, 3));
}

TEST(CharFindTest, FindsOnlyOnCharacterBoundaries) {
  // 0x88 0x83 is a kanji whose second byte is the lead byte of ア (0x83 0x41).
  const std::string kanji_then_a = "\x88\x83" "A";
  struct Case {
    int start;
    std::string haystack, needle;
    int want;
  };
  const Case cases[] = {
      {1, sjis("山田山田"), sjis("田"), 2},
      {3, sjis("山田山田"), sjis("田"), 4},
      {1, sjis("A山B"), "B", 3},
      {1, sjis("A山B"), sjis("山B"), 2},
      // 0x40 is the second byte of the full-width space, not a character.
      {1, sjis("　"), "\x40", 0},
      {1, kanji_then_a, sjis("ア"), 0},
      {1, kanji_then_a, "A", 2},
      // A misplaced match first, the real one later.
      {1, kanji_then_a + sjis("ア"), sjis("ア"), 3},
      {1, "ab\x82", "\x82", 3},
      {2, "a", "a", 0},
      {2, sjis("山"), "x", 0},
      {1, "abc", "abcd", 0},
      {1, "", "", 0},
      {1, sjis("山田"), "", 1},
      {2, sjis("山田"), "", 2},
      {3, sjis("山田"), "", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(char_find(c.start, c.haystack, c.needle), c.want)
        << c.start << " '" << c.haystack << "' '" << c.needle << "'";
  }
  // The byte search does find the trail byte.
  EXPECT_EQ(byte_find(1, sjis("　"), "\x40"), 2);
}

TEST(IsDoubleByteCharTest, TellsByTheFirstByteOfTheCharacter) {
  EXPECT_EQ(is_double_byte_char(sjis("#ア"), 2), 1);
  EXPECT_EQ(is_double_byte_char(sjis("#ア"), 1), 0);
  EXPECT_EQ(is_double_byte_char("#A", 2), 0);
  EXPECT_EQ(is_double_byte_char(sjis("ア") + "A", 2), 0);
  EXPECT_EQ(is_double_byte_char("A\x82", 2), 1);  // incomplete, still a lead byte
  EXPECT_EQ(is_double_byte_char("\xB1", 1), 0);
}

TEST(CharOperationsTest, BadCountsAndPositionsRaise5) {
  expect_failure(error::illegal_argument, [] { char_left("abc", -1); });
  expect_failure(error::illegal_argument, [] { char_mid("abc", 0, 1); });
  expect_failure(error::illegal_argument, [] { char_mid("abc", 1, -1); });
  expect_failure(error::illegal_argument, [] { char_find(0, "abc", "a"); });
  expect_failure(error::illegal_argument, [] { is_double_byte_char("ab", 0); });
  expect_failure(error::illegal_argument, [] { is_double_byte_char("ab", 3); });
  expect_failure(error::illegal_argument, [] { is_double_byte_char(sjis("山"), 2); });
  expect_failure(error::illegal_argument, [] { is_double_byte_char("", 1); });
}

TEST(TrimSpacesTest, RemovesSpacesAtBothEnds) {
  struct Case {
    std::string s, want;
  };
  const Case cases[] = {
      {" abc" + sjis("　") + " ", "abc"},
      {sjis("　 　") + "a b" + sjis(" 　 　"), "a b"},
      {"a" + sjis("　") + "b", "a" + sjis("　") + "b"},
      {"abc", "abc"},
      {"", ""},
      {" ", ""},
      {sjis(" 　 "), ""},
      // ァ is 0x83 0x40 and ends in the byte of a space's second half.
      {sjis("abcァ"), sjis("abcァ")},
      {sjis("abcァ "), sjis("abcァ")},
      // The 0x20 completing a kanji whose lead byte precedes it is no space.
      {"ab\x88 ", "ab\x88 "},
      {"ab\x88", "ab\x88"},
      // A space run that is closed by another character is kept.
      {" a  b ", "a  b"},
  };
  for (const Case& c : cases) EXPECT_EQ(trim_spaces(c.s), c.want) << c.s;
}

// Each full-width character folds to the half-width form at the same place
// of the second text; both are checked against their CP932 bytes here.
TEST(ToHalfWidthTest, FoldsEveryCharacterOfTheTables) {
  struct Table {
    const char* name;
    std::string full;    // UTF-8
    std::string half;    // UTF-8
    std::size_t folded;  // bytes each character folds to
    int first_byte;      // single-byte foldings run on from here; 0: none
  };
  const Table tables[] = {
      {"full-width ASCII",
       "　！”＃＄％＆’（）＊＋，－．／０１２３４５６７８９：；＜＝＞？＠"
       "ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ［￥］＾＿｀"
       "ａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚ｛｜｝￣",
       " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
       "abcdefghijklmnopqrstuvwxyz{|}~",
       1, 0x20},
      {"katakana",
       "。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテト"
       "ナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン゛゜",
       "｡｢｣､･ｦｧｨｩｪｫｬｭｮｯｰｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜﾝﾞﾟ", 1, 0xA1},
      {"voiced katakana", "ガギグゲゴザジズゼゾダヂヅデドバビブベボ",
       "ｶﾞｷﾞｸﾞｹﾞｺﾞｻﾞｼﾞｽﾞｾﾞｿﾞﾀﾞﾁﾞﾂﾞﾃﾞﾄﾞﾊﾞﾋﾞﾌﾞﾍﾞﾎﾞ", 2, 0},
      {"semi-voiced katakana", "パピプペポ", "ﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ", 2, 0},
  };
  for (const Table& t : tables) {
    const std::string full = sjis(t.full);
    const std::string half = sjis(t.half);
    ASSERT_EQ(full.size() / 2 * t.folded, half.size()) << t.name;
    for (std::size_t k = 0; t.first_byte != 0 && k < half.size(); ++k) {
      ASSERT_EQ(static_cast<unsigned char>(half[k]), t.first_byte + k) << t.name;
    }
    for (std::size_t k = 0; k < full.size() / 2; ++k) {
      const std::string one = full.substr(2 * k, 2);
      EXPECT_EQ(to_half_width(one), half.substr(k * t.folded, t.folded))
          << t.name << " character " << k + 1;
    }
    EXPECT_EQ(to_half_width(full), half) << t.name;
  }
}

TEST(ToHalfWidthTest, LeavesEverythingElseAlone) {
  struct Case {
    std::string s, want;
  };
  const Case cases[] = {
      {sjis("ＲＥ：ガ"), "RE:\xB6\xDE"},
      {sjis("Re: 会議のお知らせ"), sjis("Re: 会議のお知らせ")},
      {sjis("ヴヮヰヱヵヶ"), sjis("ヴヮヰヱヵヶ")},
      {sjis("あがぱ山＼～※〒Ω"), sjis("あがぱ山＼～※〒Ω")},
      {"abc\xB6\xDE", "abc\xB6\xDE"},
      {"", ""},
      // A lead byte at the end stays at the end.
      {sjis("Ａ") + "\x82", "A\x82"},
      // Characters are taken from the first byte on: モ (0x83 0x82) then the
      // full-width space, not ａ (0x82 0x81) across the boundary.
      {"\x83\x82\x81\x40", "\xD3 "},
      {sjis("山ガ山"), sjis("山") + "\xB6\xDE" + sjis("山")},
  };
  for (const Case& c : cases) EXPECT_EQ(to_half_width(c.s), c.want) << c.s;
}

}  // namespace
}  // namespace mail2ren
