// The README's examples of the commands.

#include <gtest/gtest.h>

#include "e2e/commands_support.h"

namespace mail2ren::e2e {
namespace {

using namespace commands;

// --- README -----------------------------------------------------------------

// The README's examples of the commands, run in a copy of the sample one
// after another: each shows exactly what the command prints.
TEST(CommandReadme, TheExamplesPrintWhatTheReadmeShows) {
  const std::filesystem::path readme =
      std::filesystem::path(MAIL2REN_SAMPLE_DIR).parent_path().parent_path() / "README.md";
  std::ifstream in(readme, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t section = text.find("\n## コマンドで使う / Commands\n");
  ASSERT_NE(section, std::string::npos);
  const std::size_t begin = text.find("```sh\n", section) + 6;
  const std::string block = text.substr(begin, text.find("```\n", begin) - begin);

  AlMailDir dir;
  dir.copy_sample();
  std::vector<std::pair<std::vector<std::string>, std::string>> examples;  // the words, what they print
  for (std::size_t at = 0; at < block.size();) {
    const std::size_t end = block.find('\n', at);
    const std::string line = block.substr(at, end - at);
    at = end + 1;
    if (!line.starts_with("$ ")) {
      ASSERT_FALSE(examples.empty()) << line;
      examples.back().second += line + "\n";
      continue;
    }
    std::istringstream words(line.substr(2, line.find(" # ") - 2));
    std::vector<std::string> args;
    for (std::string w; words >> w;) args.push_back(w == "/tmp/al" ? dir.root().string() : w);
    examples.emplace_back(args, "");
  }
  ASSERT_GE(examples.size(), 5u);
  for (const auto& [args, shown] : examples) {
    if (args[0] == "cp") continue;  // the copy is the test's own
    ASSERT_EQ(args[0], "mail2ren");
    RunResult r = dir.run("", in_utf8(std::vector<std::string>(args.begin() + 1, args.end())));
    EXPECT_EQ(r.status, 0) << args[1] << r.err;
    EXPECT_EQ(text_in_utf8(r.out), shown) << args[1];
  }
}

}  // namespace
}  // namespace mail2ren::e2e
