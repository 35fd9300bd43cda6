#include "text/bytes.h"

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

TEST(ByteCutsTest, LeftRightAndMidFollowTheCounts) {
  struct Case {
    std::string got, want;
  };
  const Case cases[] = {
      {byte_left("abc", 5), "abc"},
      {byte_left("abc", 3), "abc"},
      {byte_left("abc", 2), "ab"},
      {byte_left("abc", 0), ""},
      {byte_left("", 3), ""},
      {byte_right("abc", 5), "abc"},
      {byte_right("abc", 2), "bc"},
      {byte_right("abc", 0), ""},
      {byte_mid("abc", 1), "abc"},
      {byte_mid("abc", 3), "c"},
      {byte_mid("abc", 4), ""},
      {byte_mid("abc", 9), ""},
      {byte_mid("abc", 2, 5), "bc"},
      {byte_mid("abc", 2, 1), "b"},
      {byte_mid("abc", 2, 0), ""},
      {byte_mid("abc", 4, 1), ""},
      {byte_mid("", 1, 1), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(ByteCutsTest, CountIgnoresCharacterBoundaries) {
  const std::string kanji = sjis("山田");
  EXPECT_EQ(byte_length(kanji), 4);
  EXPECT_EQ(byte_left(kanji, 3), kanji.substr(0, 3));
  EXPECT_EQ(byte_right(kanji, 1), kanji.substr(3));
  EXPECT_EQ(byte_mid(kanji, 2, 2), kanji.substr(1, 2));
}

TEST(ByteCutsTest, BytesAboveSevenBitsAndNulAreCountedAsBytes) {
  const std::string s("a\0\xFF", 3);
  EXPECT_EQ(byte_length(s), 3);
  EXPECT_EQ(byte_right(s, 2), std::string("\0\xFF", 2));
}

TEST(ByteCutsTest, NegativeCountsAndPositionsBelowOneRaise5) {
  expect_failure(error::illegal_argument, [] { byte_left("abc", -1); });
  expect_failure(error::illegal_argument, [] { byte_right("abc", -1); });
  expect_failure(error::illegal_argument, [] { byte_mid("abc", 0); });
  expect_failure(error::illegal_argument, [] { byte_mid("abc", 0, 1); });
  expect_failure(error::illegal_argument, [] { byte_mid("abc", 1, -1); });
  expect_failure(error::illegal_argument, [] { byte_find(0, "abc", "a"); });
  // The checks come before the text is looked at.
  expect_failure(error::illegal_argument, [] { byte_left("", -1); });
  expect_failure(error::illegal_argument, [] { byte_find(0, "", ""); });
}

TEST(ByteFindTest, FindsFirstOccurrenceAtOrAfterStart) {
  struct Case {
    int start;
    std::string haystack, needle;
    int want;
  };
  const Case cases[] = {
      {1, "abcabc", "bc", 2},
      {2, "abcabc", "bc", 2},
      {3, "abcabc", "bc", 5},
      {6, "abcabc", "bc", 0},
      {1, "abc", "abc", 1},
      {1, "abc", "x", 0},
      {4, "abc", "c", 0},
      {1, "ab", "abc", 0},
      // An empty needle is found where the search starts, inside the text only.
      {1, "abc", "", 1},
      {3, "abc", "", 3},
      {4, "abc", "", 0},
      {1, "", "", 0},
      {1, "", "a", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(byte_find(c.start, c.haystack, c.needle), c.want)
        << c.start << " '" << c.haystack << "' '" << c.needle << "'";
  }
}

TEST(ByteFindTest, MatchesInsideDoubleByteCharacters) {
  EXPECT_EQ(byte_find(1, "\x81\x40", "\x40"), 2);  // the 0x40 of the full-width space
  EXPECT_EQ(byte_find(1, sjis("ア山"), sjis("山")), 3);
  // The tail of ア (0x83 0x41) followed by a letter reads as "A".
  EXPECT_EQ(byte_find(1, sjis("ア"), "A"), 2);
}

TEST(TrimLeadingSpacesTest, RemovesSpacesAndFullWidthSpacesInAnyMixture) {
  struct Case {
    std::string s, want;
  };
  const Case cases[] = {
      {"", ""},
      {"abc", "abc"},
      {"   abc  ", "abc  "},
      {sjis("　") + " abc", "abc"},
      {" " + sjis("　") + " " + sjis("　") + "abc " + sjis("　"), "abc " + sjis("　")},
      {"   ", ""},
      {sjis("　　"), ""},
      // 0x81 0x41 is "、", not a space: the removal stops there.
      {" \x81\x41" "abc", "\x81\x41" "abc"},
      // A 0x81 at the end has no 0x40 after it.
      {" \x81", "\x81"},
      {"\x40 abc", "\x40 abc"},
      {"\tabc", "\tabc"},
  };
  for (const Case& c : cases) EXPECT_EQ(trim_leading_spaces(c.s), c.want) << c.s;
}

TEST(AsciiCaseTest, MapsSingleByteLettersOnly) {
  struct Case {
    std::string s, upper, lower;
  };
  const Case cases[] = {
      {"", "", ""},
      {"abc", "ABC", "abc"},
      {"AbZz@[`{09-+", "ABZZ@[`{09-+", "abzz@[`{09-+"},
      // Second bytes in a..z or A..Z belong to their characters: ａ is
      // 0x82 0x81, ア is 0x83 0x41, 'a' after a lead byte is a kanji tail.
      {"abc\x82\x61", "ABC\x82\x61", "abc\x82\x61"},
      {"x\x83\x41y\x88\x41", "X\x83\x41Y\x88\x41", "x\x83\x41y\x88\x41"},
      {"\x81\x61\x81\x41", "\x81\x61\x81\x41", "\x81\x61\x81\x41"},
      // Half-width katakana are single bytes and stay as they are; so does a
      // lead byte left at the end.
      {"\xB1" "a\xDF" "B", "\xB1" "A\xDF" "B", "\xB1" "a\xDF" "b"},
      {"ab\x82", "AB\x82", "ab\x82"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ascii_upper(c.s), c.upper) << c.s;
    EXPECT_EQ(ascii_lower(c.s), c.lower) << c.s;
  }
}

}  // namespace
}  // namespace mail2ren
