// The commands on a terminal: the progress on standard error.

#include <gtest/gtest.h>

#include "e2e/commands_support.h"

namespace mail2ren::e2e {
namespace {

using namespace commands;

TEST(CommandProgress, OnATerminalStandardErrorShowsTheProgressAndClearsIt) {
  if (running_under_runner()) GTEST_SKIP() << "a POSIX pseudo-terminal";
  const std::pair<std::string, std::string> cases[] = {
      {"convert", "1 <inbox> inbox.box: 3 mails written to tomoko.ren\n"},
      {"check", "1 <inbox> inbox.box: 3 mails, no problems\n"},
  };
  for (const auto& [name, summary] : cases) {
    AlMailDir dir;
    write_two_folders(dir, {"m1", "m2", "m3"});
    const TerminalRun run = run_with_error_on_terminal(dir, {name, "1"});
    EXPECT_EQ(run.status, 0) << name;
    // The first mail is drawn at once: the folder and mails done of the total.
    const std::string bar = "1 <inbox> inbox.box  1/3 " + sjis("通");
    EXPECT_NE(run.screen.find("\r" + bar), std::string::npos) << name << ": " << utf8(run.screen);
    // ...and blanked out before the summary goes to standard output.
    EXPECT_NE(run.screen.find("\r" + std::string(bar.size(), ' ') + "\r"), std::string::npos) << utf8(run.screen);
    EXPECT_EQ(run.out, summary) << name;
  }
}

}  // namespace
}  // namespace mail2ren::e2e
