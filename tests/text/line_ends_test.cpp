#include "text/line_ends.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mail2ren {
namespace {

using namespace std::string_literals;

/// The texts of every line of a whole file, by the rule.
std::vector<std::string> lines_of(std::string_view file) {
  std::vector<std::string> lines;
  std::size_t p = 0;
  while (p < file.size()) {
    const auto line = find_line_end(file, p, true);
    EXPECT_TRUE(line.has_value());
    if (!line) break;
    std::string text;
    append_line_text(file.substr(p, line->text_end - p), text);
    lines.push_back(text);
    EXPECT_GT(line->end, p) << "a line always moves on";
    p = line->end;
  }
  return lines;
}

TEST(LineEnds, AWholeFileSplitsIntoTheLinesOfTheRule) {
  using Lines = std::vector<std::string>;
  struct Case {
    std::string file;
    Lines want;
  };
  const Case cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\r\nb", {"a", "b"}},  // the last line needs no line end
      {"a\rb\r", {"a", "b"}},  // a lone CR ends a line
      {"a\nb\r\n", {"a\nb"}},  // a lone LF is text
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\x1a" "b\r\n", {"a\x1a" "b"}},  // a 26 inside the file is text
      {"a\r\n\x1a", {"a", ""}},          // a final 26 is no line's text
      {"ab\x1a", {"ab"}},
      {"a\0b\r\n"s, {"ab"}},  // NUL bytes are dropped from the text
      {"\0\r\n"s, {""}},
      {"\r\n", {""}},
  };
  for (const Case& c : cases) EXPECT_EQ(lines_of(c.file), c.want) << testing::PrintToString(c.file);
}

TEST(LineEnds, BytesThatStopBeforeTheFileEndsMayNotTell) {
  struct Case {
    std::string bytes;
    std::size_t begin;
    std::optional<LineSpan> want;
  };
  const Case cases[] = {
      {"abc", 0, std::nullopt},  // no CR yet
      {"ab\r", 0, std::nullopt},  // the LF may come in the next bytes
      {"ab\rc", 0, LineSpan{2, 3}},
      {"ab\r\nc", 0, LineSpan{2, 4}},
      {"a\r\nb\r\n", 3, LineSpan{4, 6}},
      {"ab\x1a", 0, std::nullopt},  // a 26 is the final one only at the file's end
      {"", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = find_line_end(c.bytes, c.begin, false);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << testing::PrintToString(c.bytes);
    if (got) {
      EXPECT_EQ(got->text_end, c.want->text_end) << testing::PrintToString(c.bytes);
      EXPECT_EQ(got->end, c.want->end) << testing::PrintToString(c.bytes);
    }
  }
}

TEST(LineEnds, OnlyALineEndThatOtherBytesFollowIsForGood) {
  const std::string file = "a\r\nb\rc\r";
  const auto first = *find_line_end(file, 0, true);
  const auto second = *find_line_end(file, first.end, true);
  const auto third = *find_line_end(file, second.end, true);
  EXPECT_TRUE(line_ended_for_good(file, first));
  EXPECT_TRUE(line_ended_for_good(file, second));
  // A final lone CR may be the first half of a CR LF still being written.
  EXPECT_FALSE(line_ended_for_good(file, third));
  const std::string unended = "a";
  EXPECT_FALSE(line_ended_for_good(unended, *find_line_end(unended, 0, true)));
}

}  // namespace
}  // namespace mail2ren
