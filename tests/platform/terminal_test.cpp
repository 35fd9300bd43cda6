#include "platform/terminal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace mail2ren {
namespace {

/// The lines read_piped_line takes from `input`, until it gives nullopt.
std::vector<std::string> piped_lines(const std::string& input) {
  std::size_t position = 0;
  auto next_byte = [&]() -> std::optional<unsigned char> {
    if (position == input.size()) return std::nullopt;
    return static_cast<unsigned char>(input[position++]);
  };
  std::vector<std::string> lines;
  while (std::optional<SjisString> line = read_piped_line(next_byte)) lines.push_back(*line);
  return lines;
}

TEST(PipedLine, EndsAtLfDropsOneCrBeforeItAndKeepsTheFirstPartOfALongLine) {
  const std::string kept(typed_line_limit, 'x');
  struct Case {
    std::string input;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"abc\n", {"abc"}},
      {"abc\r\n\n", {"abc", ""}},
      {"a\rb\n\r\r\n", {"a\rb", "\r"}},
      {"last", {"last"}},
      {"last\r", {"last"}},
      {std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
      {kept + "\n", {kept}},
      {kept + "\r\n", {kept}},
      {kept + "y\r\nnext\n", {kept, "next"}},
      {kept + std::string(100000, 'y') + "\nnext\n", {kept, "next"}},
      {kept + std::string(100000, 'y'), {kept}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(piped_lines(c.input), c.lines) << c.input.substr(0, 20) << " (" << c.input.size() << " bytes)";
}

}  // namespace
}  // namespace mail2ren
