// Naming the card-text file: the typed-name rules, the remembered target,
// replacing and appending, and the recovery for names that cannot be used.

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace mail2ren::e2e {
namespace {

const std::string first_instructions = sjis(
    "\n"
    "知子テキスト書き込みファイルを指定してください。\n"
    "    拡張子なし(.renを自動付加します)\n"
    "    省略時は tomoko.ren をつくります。\n"
    "    ディレクトリを指定したい場合はフルパスでファイル名を指定してください。\n"
    "\n"
    "ファイル名は? \n");
const std::string dot_refused = sjis("ファイルの指定が間違っています。入れ直してください。\n");
const std::string bad_name = sjis("\nファイルの記述に間違いがあります。\nパスやファイル名をチェックしてください。\n");

std::string later_instructions(const std::string& remembered) {
  return sjis(
             "\n"
             "知子テキスト書き込みファイルを指定してください。\n"
             "    拡張子なし(.renを自動付加)\n"
             "    省略時は ") +
         remembered +
         sjis(
             "に追加します。\n"
             "    ディレクトリを指定したい場合はフルパスでファイル名を指定してください。\n"
             "\n"
             "ファイル名は? \n");
}

/// Folder 1 holds one mail, folder 2 none.
void write_folders(const AlMailDir& dir) {
  dir.write_profile({"inbox.box", "empty.box"});
  dir.write_box("default.box", "Default", {});
  dir.write_box("inbox.box", "inbox", {"m=R"});
  dir.write_box("empty.box", "empty", {});
  dir.write_mail("m", {"Subject: hello"}, {"text"});
}

std::size_t count(const std::string& haystack, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t p = 0; (p = haystack.find(needle, p)) != std::string::npos; p += needle.size()) ++n;
  return n;
}

TEST(TargetFile, TypedNamesGetTheBaseDirectoryAndTheExtension) {
  struct Case {
    std::string typed;
    std::string file;  // relative to the directory the program runs in
  };
  const Case cases[] = {
      {"out", "out.ren"},
      {"   out", "out.ren"},
      {"out  ", "out  .ren"},
      {sjis("　out"), "out.ren"},
      {"sub\\out", "sub/out.ren"},
      {"sub/out", "sub/out.ren"},
      {"a:out", "a:out.ren"},
      {".hidden", ".hidden.ren"},
      {"..\\up", "../up.ren"},
      {"..\\x.y", "../x.y.ren"},
      {"", "tomoko.ren"},
      {"    ", "tomoko.ren"},
  };
  for (const Case& c : cases) {
    if (c.typed == "a:out" && running_under_runner()) continue;  // drive A: on Windows
    AlMailDir dir;
    // The program runs one level down, so that "..\" stays inside the test.
    write_folders(dir);
    std::filesystem::create_directories(dir.root() / "run" / "sub");
    std::filesystem::copy(dir.mailbox(), dir.root() / "run" / "mailbox");
    RunOptions options;
    options.cwd = "run";
    RunResult r = dir.run("1\n" + c.typed + "\nn99\n", options);
    EXPECT_EQ(r.status, 0) << c.typed;
    EXPECT_NE(dir.read("run/" + c.file).find("Subject: hello"), std::string::npos) << c.typed;
  }
}

TEST(TargetFile, AnAbsoluteNameIsUsedAsItStands) {
  AlMailDir dir;
  write_folders(dir);
  std::string absolute = (dir.root() / "elsewhere").string();
  std::filesystem::create_directory(absolute);
  std::string typed = absolute + "/out";
  if (running_under_runner()) {
    // Wine shows the Unix root as drive Z:.
    std::replace(typed.begin(), typed.end(), '/', '\\');
    typed.insert(0, "Z:");
  }
  dir.run("1\n" + typed + "\nn99\n");
  EXPECT_TRUE(dir.exists("elsewhere/out.ren"));
}

TEST(TargetFile, ADotAfterTheFirstByteIsRefused) {
  AlMailDir dir;
  write_folders(dir);
  RunResult r = dir.run("1\nout.txt\nout.\nok\nn99\n");
  EXPECT_EQ(r.out.find(first_instructions + dot_refused + first_instructions + dot_refused + first_instructions),
            r.out.find(first_instructions))
      << utf8(r.out);
  EXPECT_TRUE(dir.exists("ok.ren"));
  EXPECT_FALSE(dir.exists("out.txt.ren"));
}

TEST(TargetFile, AnUnusableNameClearsTheRememberedTarget) {
  for (const std::string& typed : std::vector<std::string>{"nodir\\out", "o?t", "o*t", std::string(300, 'n')}) {
    AlMailDir dir;
    write_folders(dir);
    // Pass 1 remembers first.ren; pass 2 types the bad name, then Enter.
    RunResult r = dir.run("2\nfirst\n1\n" + typed + "\n\nn99\n");
    EXPECT_EQ(r.status, 0) << typed;
    EXPECT_NE(r.out.find(later_instructions(".\\first.ren") + bad_name + first_instructions), std::string::npos)
        << typed << "\n" << utf8(r.out);
    EXPECT_NE(dir.read("tomoko.ren").find("Subject: hello"), std::string::npos) << typed;
    EXPECT_EQ(dir.read("first.ren"), "") << typed;
  }
}

TEST(TargetFile, ANameHoldingAControlByteIsUnusable) {
  struct Case {
    const char* what;
    std::string typed;
    std::string left_alone;  // a file the name must not reach
  };
  const Case cases[] = {
      {"NUL", std::string(".profile\0", 9), ".profile"},
      {"TAB", "a\tb", "a\tb.ren"},
      {"ESC of an arrow key", "\x1b[Dout", "\x1b[Dout.ren"},
  };
  for (const Case& c : cases) {
    AlMailDir dir;
    write_folders(dir);
    dir.write(".profile", "export PATH\n");
    RunResult r = dir.run("1\n" + c.typed + "\n\nn99\n");
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_NE(r.out.find(first_instructions + bad_name + first_instructions), std::string::npos)
        << c.what << "\n" << utf8(r.out);
    EXPECT_EQ(dir.read(".profile"), "export PATH\n") << c.what;
    if (c.left_alone != ".profile") {
      EXPECT_FALSE(dir.exists(c.left_alone)) << c.what;
    }
    EXPECT_NE(dir.read("tomoko.ren").find("Subject: hello"), std::string::npos) << c.what;
  }
}

TEST(TargetFile, AnExistingFileIsKeptUnderTheFirstFreeNumberWithoutAQuestion) {
  AlMailDir fresh;
  write_folders(fresh);
  const RunResult without = fresh.run("1\n\nn1\nout\nn99\n");

  AlMailDir dir;
  write_folders(dir);
  // Yesterday's session: tomoko.ren, and out.ren kept once already.
  dir.write("tomoko.ren", "old records\r\n");
  dir.write("out.ren", "old records\r\n");
  dir.write("out.1.ren", "older records\r\n");
  RunResult r = dir.run("1\n\nn1\nout\nn99\n");
  EXPECT_EQ(r.status, 0);
  // The dialogue is the same but for one line right after each answer that
  // kept a file aside.
  std::string expected = without.out;
  const std::string prompt = sjis("ファイル名は? \n");
  const std::size_t first = expected.find(prompt) + prompt.size();
  expected.insert(first, sjis("以前の tomoko.ren は tomoko.1.ren として残しました\n"));
  const std::size_t second = expected.find(prompt, first) + prompt.size();
  expected.insert(second, sjis("以前の out.ren は out.2.ren として残しました\n"));
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(dir.read("tomoko.ren"), fresh.read("tomoko.ren"));
  EXPECT_EQ(dir.read("out.ren"), fresh.read("out.ren"));
  EXPECT_EQ(dir.read("tomoko.1.ren"), "old records\r\n");
  EXPECT_EQ(dir.read("out.1.ren"), "older records\r\n");
  EXPECT_EQ(dir.read("out.2.ren"), "old records\r\n");
}

TEST(TargetFile, AKeptFileTypedWithADirectoryIsToldWithIt) {
  AlMailDir dir;
  write_folders(dir);
  std::filesystem::create_directory(dir.root() / "sub");
  dir.write("sub/out.ren", "old records\r\n");
  RunResult r = dir.run("1\nsub\\out\nn99\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(sjis("ファイル名は? \n以前の sub\\out.ren は sub\\out.1.ren として残しました\n")), std::string::npos)
      << utf8(r.out);
  EXPECT_EQ(dir.read("sub/out.1.ren"), "old records\r\n");
}

TEST(TargetFile, ANameTypedAgainAfterAPurgeKeepsTheCardsOfThePurgedMails) {
  AlMailDir dir;
  dir.write_profile({"inbox.box", "work.box"});
  dir.write_box("default.box", "Default", {});
  dir.write_box("inbox.box", "inbox", {"m=R"});
  dir.write_box("work.box", "work", {"w=R"});
  dir.write_mail("m", {"Subject: from the inbox"}, {"text"});
  dir.write_mail("w", {"Subject: from work"}, {"text"});
  // A new session's Enter and the name of the earlier pass typed again.
  dir.write("tomoko.ren", "yesterday\r\n");
  RunResult r = dir.run("1\n\ny2\ntomoko\ny99\n");
  EXPECT_EQ(r.status, 0) << utf8(r.out);
  EXPECT_FALSE(dir.exists("mailbox/m.wml") || dir.exists("mailbox/w.wml"));
  EXPECT_EQ(dir.read("tomoko.1.ren"), "yesterday\r\n");
  EXPECT_NE(dir.read("tomoko.2.ren").find("Subject: from the inbox"), std::string::npos);
  EXPECT_NE(dir.read("tomoko.ren").find("Subject: from work"), std::string::npos);
  EXPECT_EQ(dir.read("tomoko.ren").find("from the inbox"), std::string::npos);
}

TEST(TargetFile, ACardFileThatCannotBeCreatedReportsWhy) {
  if (running_under_runner()) GTEST_SKIP() << "POSIX permissions";
  if (geteuid() == 0 && system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs setpriv as root";
  AlMailDir dir;
  write_folders(dir);
  // The starting directory may be read but not written.
  std::filesystem::permissions(dir.root(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                               std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                                               std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
  RunOptions options;
  if (geteuid() == 0) options.wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  RunResult r = dir.run("1\n\nx", options);
  std::filesystem::permissions(dir.root(), std::filesystem::perms::all);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(sjis("エラー[75]")), std::string::npos) << utf8(r.out);
  EXPECT_FALSE(dir.exists("tomoko.ren"));
}

TEST(TargetFile, EnterInALaterPassAppendsToTheLastName) {
  AlMailDir dir;
  write_folders(dir);
  // Pass 1: tomoko.ren; pass 2: Enter appends; pass 3: new.ren; pass 4: Enter appends to new.ren.
  RunResult r = dir.run("1\n\nn1\n\nn1\nnew\nn1\n\nn99\n");
  EXPECT_EQ(count(dir.read("tomoko.ren"), "#S\r\n"), 2u);
  EXPECT_EQ(count(dir.read("new.ren"), "#S\r\n"), 2u);
  EXPECT_NE(r.out.find(later_instructions(".\\tomoko.ren")), std::string::npos);
  EXPECT_NE(r.out.find(later_instructions(".\\new.ren")), std::string::npos);
}

TEST(TargetFile, AnEmptyFolderStillOpensTheTarget) {
  AlMailDir dir;
  write_folders(dir);
  dir.write("old.ren", "kept\r\n");
  RunResult r = dir.run("2\nold\n2\n\n99\n");
  EXPECT_NE(r.out.find(sjis("メールはありませんでした\n")), std::string::npos);
  EXPECT_EQ(dir.read("old.ren"), "");  // replaced in pass 1, appended to (nothing) in pass 2
  EXPECT_EQ(r.out.find(sjis("削除しますか")), std::string::npos);
}

TEST(TargetFile, AppendingOverwritesAFinalEndOfFileMark) {
  AlMailDir dir;
  write_folders(dir);
  // Pass 1 creates out.ren empty; a 26 is put at its end before pass 2 appends.
  RunOptions options;
  options.turns = {{folder_prompt, {}, "2\nout\n"},
                   {folder_prompt, [&](int) { dir.write("out.ren", "old\r\n\x1a"); }, "1\n\nn99\n"}};
  RunResult r = dir.run("", options);
  EXPECT_EQ(r.status, 0) << utf8(r.out + r.err);
  std::string card = dir.read("out.ren");
  EXPECT_EQ(card.substr(0, 9), "old\r\n#S\r\n") << utf8(card);
  EXPECT_EQ(card.find('\x1a'), std::string::npos);
}

}  // namespace
}  // namespace mail2ren::e2e
