// What a Windows user meets beside the dialogue's keys: a folder dropped on
// the program, box file names in any case, the console's text in a pipe.
// Each test says what holds on POSIX where that differs.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace mail2ren::e2e {
namespace {

void write_store(const AlMailDir& dir) {
  dir.write_profile({"work.box"});
  dir.write_box("default.box", "受信箱", {});
  dir.write_box("work.box", "仕事", {"m=R"});
  dir.write_mail("m", {"Subject: hello"}, {"text"});
}

TEST(DroppedFolder, TheFolderAboveTheMailboxTheMailboxOrAFileInItStartTheDialogueThere) {
  const std::string note = sjis("mailbox の一つ上のフォルダで始めます: ..");
  struct Case {
    std::string argument;  // from a directory beside the mailbox
    int status;
    bool noted;
  };
  const Case cases[] = {
      {"..", 0, false},
      {"../mailbox", 0, true},
      {"../mailbox/", 0, true},
      {"../mailbox/almail.prf", 0, true},
      {"../mailbox/work.box", 0, true},
      {"../elsewhere", 2, false},               // no mailbox in it
      {"../mailbox/missing.box", 2, false},
  };
  for (const Case& c : cases) {
    AlMailDir dir;
    write_store(dir);
    std::filesystem::create_directory(dir.root() / "elsewhere");
    RunOptions options = with_args({c.argument});
    options.cwd = "elsewhere";
    RunResult r = dir.run("1\n\nn99\n", options);
    EXPECT_EQ(r.status, c.status) << c.argument << r.err;
    if (c.status != 0) {
      EXPECT_NE(r.err.find(usage_error_start()), std::string::npos) << c.argument;
      continue;
    }
    EXPECT_EQ(r.out.starts_with(note + "\n"), c.noted) << c.argument << "\n" << utf8(r.out);
    EXPECT_NE(dir.read("tomoko.ren").find("Subject: hello"), std::string::npos) << c.argument;
    EXPECT_TRUE(dir.exists("mailbox/m.wml")) << c.argument;
  }
}

TEST(FolderNames, BoxFileNamesAreComparedAsTheSystemComparesFileNames) {
  AlMailDir dir;
  write_store(dir);
  for (const std::string name : {"work.box", "WORK.BOX", "Work.Box"}) {
    RunResult r = dir.run("", with_args({"convert", "-o", "out-" + std::to_string(name[1] == 'o'), name}));
    const bool same = name == "work.box" || running_under_runner();  // case matters on POSIX
    EXPECT_EQ(r.status, same ? 0 : 2) << name << r.err;
  }
  EXPECT_NE(dir.read("out-1.ren").find("Subject: hello"), std::string::npos);
}

TEST(ConsoleEncoding, APipeGetsTheNamedEncodingAndCp932ByDefault) {
  struct Case {
    std::vector<std::string> args;
    std::string locale;
    std::string title;  // as the pipe gets it
  };
  const Case cases[] = {
      {{"list"}, "C", sjis("仕事")},
      {{"--encoding=utf-8", "list"}, "C", "仕事"},
      {{"list", "--encoding=utf-8"}, "C", "仕事"},
      {{"--encoding=euc-jp", "list"}, "C", "\xBB\xC5\xBB\xF6"},  // 仕事 in EUC-JP
      {{"--encoding=cp932", "list"}, "C.UTF-8", sjis("仕事")},
  };
  for (const Case& c : cases) {
    AlMailDir dir;
    write_store(dir);
    RunOptions options = with_args(c.args);
    options.env["LC_ALL"] = c.locale;
    RunResult r = dir.run("", options);
    EXPECT_EQ(r.status, 0) << c.args[0] << r.err;
    EXPECT_NE(r.out.find("\t" + c.title + "\twork.box"), std::string::npos) << c.args[0] << "\n" << r.out;
  }
  // On Windows the locale names no encoding: the pipe gets CP932 in any.
  if (running_under_runner()) {
    AlMailDir dir;
    write_store(dir);
    RunOptions options = with_args({"list"});
    options.env["LC_ALL"] = "C.UTF-8";
    EXPECT_NE(dir.run("", options).out.find(sjis("仕事")), std::string::npos);
  }
}

TEST(ConsoleEncoding, TheDialogueReadsAndWritesAPipeInTheNamedEncoding) {
  AlMailDir dir;
  write_store(dir);
  RunOptions options = with_args({"--encoding=utf-8"});
  options.env["LC_ALL"] = "C.UTF-8";  // file names in UTF-8, on POSIX and under the runner alike
  RunResult r = dir.run("1\n\xE7\x9F\xA5\xE5\xAD\x90\nn99\n", options);  // 知子 in UTF-8
  EXPECT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("<仕事>"), std::string::npos) << r.out;
  EXPECT_TRUE(dir.exists("知子.ren"));
}

}  // namespace
}  // namespace mail2ren::e2e
