#include "conversion/body_filter.h"

#include <gtest/gtest.h>

#include <string>

#include "support/sjis.h"

namespace mail2ren {
namespace {

using testing::sjis;

TEST(BodyFilterTest, EscapesDirectiveLettersInEitherCase) {
  const std::string lines[] = {
      "#T hello", "#t", "#k x", "#K",  "#W", "#w",  "#F",  "#f",
      "#A",       "#a", "#B",   "#b",  "#E", "#e x", "#Tomorrow at ten.",
  };
  for (const std::string& line : lines) {
    FilteredLine out = filter_body_line(line);
    EXPECT_EQ(out.text, "'" + line) << line;
    EXPECT_FALSE(out.cut_at_eof_mark) << line;
  }
}

TEST(BodyFilterTest, PassesOtherLinesUnchanged) {
  const std::string lines[] = {
      "",
      "#",
      "#S",
      "#Start of something",
      "#s",
      "#X",
      "#1",
      "##",
      "# T",
      " #T",            // a "#" after leading spaces does not count
      "'#T",            // already escaped
      "x#T",
      sjis("#ア"),      // double-byte second character
      sjis("#ｱ"),       // half-width katakana is a single byte, but no letter
      sjis("ア#T"),
      "#\x82",          // a lone lead byte at the end is a double-byte character
      sjis("ア"),       // one character of two bytes
      "Hello Hanako,",
  };
  for (const std::string& line : lines) {
    FilteredLine out = filter_body_line(line);
    EXPECT_EQ(out.text, line) << line;
    EXPECT_FALSE(out.cut_at_eof_mark) << line;
  }
}

TEST(BodyFilterTest, CutsBeforeTheFirstEndOfFileMark) {
  struct Case {
    std::string line;
    std::string text;
  };
  const Case cases[] = {
      {"\x1A", ""},
      {"abc\x1A" "def", "abc"},
      {"a\x1A" "b\x1A" "c", "a"},
      {"\x1A#T", ""},
      {sjis("山田") + "\x1A" + sjis("様"), sjis("山田")},
      // What is left before the mark is still a directive to the card database.
      {"#T\x1A" "more", "'#T"},
      {"#s\x1A", "#s"},
  };
  for (const Case& c : cases) {
    FilteredLine out = filter_body_line(c.line);
    EXPECT_EQ(out.text, c.text) << c.line;
    EXPECT_TRUE(out.cut_at_eof_mark) << c.line;
  }
}

TEST(BodyFilterTest, TwentySixInsideADoubleByteCharacterIsNoMark) {
  // A lead byte takes the byte after it, whatever it is, so this 26 is the
  // second half of a character.
  const std::string line = "A\x82\x1A" "B";
  FilteredLine out = filter_body_line(line);
  EXPECT_EQ(out.text, line);
  EXPECT_FALSE(out.cut_at_eof_mark);
}

// The test for lines of a block free of 26 is the whole test there.
TEST(BodyFilterTest, WithoutA26OnlyADirectiveMayChangeALine) {
  const std::string lines[] = {"", "#", "#T", "#e x", "#X", " #T", "'#T", sjis("#ア"), "plain text", "a\x1A"};
  for (const std::string& line : lines) {
    if (line.find('\x1A') != std::string::npos) {
      EXPECT_TRUE(body_filter_may_change(line)) << line;
      continue;
    }
    EXPECT_EQ(body_filter_may_change_without_26(line), body_filter_may_change(line)) << line;
  }
}

}  // namespace
}  // namespace mail2ren
