// The commands' writes to standard output and standard error: one that fails
// is told on standard error and ends with status 1, so that a script never
// takes a cut-off result for the whole.

#include <gtest/gtest.h>

#include "e2e/commands_support.h"

namespace mail2ren::e2e {
namespace {

using namespace commands;

// The Windows build under wine meets the same device and the same closed
// descriptor as failed writes of its standard handle.
TEST(CommandWrites, AFailedWriteToStandardOutputEndsWithStatusOne) {
  struct Case {
    const char* what;
    const char* redirection;
    const char* cause;
  };
  const Case outputs[] = {
      {"a full device", ">/dev/full", "No space left on device"},
      {"a closed standard output", ">&-", "Bad file descriptor"},
  };
  const std::vector<std::vector<std::string>> command_lines = {
      {"list"}, {"check"}, {"convert", "1"}, {"convert", "--help"}};
  for (const Case& c : outputs) {
    for (const std::vector<std::string>& args : command_lines) {
      AlMailDir dir;
      dir.copy_sample();
      RunOptions options = with_args(args);
      options.wrapper = {"sh", "-c", std::string("exec \"$0\" \"$@\" ") + c.redirection};
      RunResult r = dir.run("", options);
      EXPECT_EQ(r.status, 1) << c.what << " " << args[0];
      EXPECT_EQ(r.err.rfind("mail2ren: ", 0), 0u) << c.what << " " << args[0] << "\n" << r.err;
      EXPECT_NE(r.err.find(said("標準出力に書けません", "cannot write")), std::string::npos)
          << c.what << " " << args[0] << "\n" << r.err;
      if (args.size() == 1 || args[1] != "--help") {
        EXPECT_NE(r.err.find(c.cause), std::string::npos) << c.what << " " << args[0] << "\n" << r.err;
      }
      EXPECT_EQ(count_of(r.err, "\n"), 1u) << c.what << " " << args[0] << "\n" << r.err;
    }
  }
}

TEST(CommandWrites, AFailedWriteToStandardErrorEndsWithStatusOne) {
  // A mail whose date names an unknown month: convert notes it on standard error.
  AlMailDir dir;
  dir.write_profile({"inbox.box"});
  dir.write_box("default.box", "Default", {});
  dir.write_box("inbox.box", "inbox", {"m=R"});
  dir.write_mail("m", {"Subject: hello", "Date: Fri, 4 Foo 1997 12:34:56 +0900"}, {"text"});
  RunOptions options = with_args({"convert", "1"});
  options.wrapper = {"sh", "-c", "exec \"$0\" \"$@\" 2>/dev/full"};
  RunResult r = dir.run("", options);
  EXPECT_EQ(r.status, 1) << r.out;
}

}  // namespace
}  // namespace mail2ren::e2e
