// The README shows what a first run on the bundled sample gives; this keeps
// that text true.

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace mail2ren::e2e {
namespace {

std::string read_readme() {
  std::ifstream in(MAIL2REN_README, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

/// The body of the README's first fenced block that starts with `first_line`.
std::string fenced_block_starting(const std::string& text, const std::string& first_line) {
  const std::string opening = "```\n" + first_line + "\n";
  std::size_t start = text.find(opening);
  if (start == std::string::npos) return {};
  start += 4;
  std::size_t end = text.find("\n```\n", start);
  if (end == std::string::npos) return {};
  return text.substr(start, end + 1 - start);
}

std::string lf_lines(std::string crlf) {
  std::string out;
  for (std::size_t i = 0; i < crlf.size(); ++i)
    if (!(crlf[i] == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\n')) out += crlf[i];
  return out;
}

TEST(Readme, TheFirstCardShownIsTheSamplesFirstCard) {
  const std::string readme = read_readme();
  ASSERT_FALSE(readme.empty()) << MAIL2REN_README;
  const std::string shown = fenced_block_starting(readme, "#S");
  ASSERT_FALSE(shown.empty()) << "the README shows no card";

  // The answers the README gives for the first run.
  ASSERT_NE(readme.find("printf '0\\n\\nn99\\n' | make run"), std::string::npos);
  AlMailDir dir;
  dir.copy_sample();
  RunResult r = dir.run("0\n\nn99\n");
  ASSERT_EQ(r.status, 0);
  const std::string card = lf_lines(utf8(dir.read("tomoko.ren")));
  const std::size_t second = card.find("\n#S\n");
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(card.substr(0, second + 1), shown);
}

}  // namespace
}  // namespace mail2ren::e2e
