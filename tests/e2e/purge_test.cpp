// Purging a converted folder: exactly the converted mails go, the box file is
// replaced in one step before any message file is deleted, and no failure or
// kill leaves a box file that lists a mail whose file is gone.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace mail2ren::e2e {
namespace {

const std::string question = sjis("<inbox>のフォルダのメールを削除しますか(y/n/e)? ");

/// Folder 1, "inbox", with `extra` lines between the title and "[Mails]".
void write_inbox(const AlMailDir& dir, const std::vector<std::string>& names,
                 const std::vector<std::string>& extra = {}) {
  dir.write_profile({"inbox.box"});
  dir.write_box("default.box", "Default", {});
  std::vector<std::string> lines{"[Box]", "Title=inbox"};
  lines.insert(lines.end(), extra.begin(), extra.end());
  lines.push_back("[Mails]");
  for (const std::string& n : names) {
    lines.push_back(n + "=R");
    dir.write_mail(n, {"Subject: " + n}, {"body"});
  }
  dir.write("mailbox/inbox.box", crlf_lines(lines));
}

/// The names listed after "[Mails]".
std::vector<std::string> listed(const AlMailDir& dir) {
  std::string box = dir.read("mailbox/inbox.box");
  std::size_t p = box.find("[Mails]\r\n");
  std::vector<std::string> names;
  if (p == std::string::npos) return names;
  for (p += 9; p < box.size();) {
    std::size_t e = box.find("\r\n", p);
    std::string entry = box.substr(p, e - p);
    names.push_back(entry.substr(0, entry.find('=')));
    p = e + 2;
  }
  return names;
}

TEST(Purge, DeletesTheConvertedMailsAndKeepsTheLinesUpToTheMailList) {
  AlMailDir dir;
  write_inbox(dir, {"m1", "m2", "m3"}, {"Sort=Date", "Unread=0"});
  RunResult r = dir.run("1\n\ny99\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(dir.read("mailbox/inbox.box"), crlf_lines({"[Box]", "Title=inbox", "Sort=Date", "Unread=0", "[Mails]"}));
  for (const char* m : {"m1", "m2", "m3"}) EXPECT_FALSE(dir.exists(std::string("mailbox/") + m + ".wml")) << m;
  // The conversion's counter, the question, then the purge counter in one row.
  EXPECT_NE(r.out.find("\r 3 \n" + question + "\n\r 1 \r 2 \r 3 "), std::string::npos) << utf8(r.out);
  EXPECT_EQ(replacements_of(dir, "inbox.box"), std::vector<std::string>{});
}

TEST(Purge, TheKeysDecideInEitherCaseAndAnyOtherKeyAsksAgain) {
  struct Case {
    std::string keys;
    int status;
    bool purged;
    std::size_t questions;
  };
  const Case cases[] = {
      {"y99\n", 0, true, 1}, {"Y99\n", 0, true, 1},  {"n99\n", 0, false, 1}, {"N99\n", 0, false, 1},
      {"e", 0, false, 1},    {"E", 0, false, 1},      {"x \ny99\n", 0, true, 4},
  };
  for (const Case& c : cases) {
    AlMailDir dir;
    write_inbox(dir, {"m1"});
    RunResult r = dir.run("1\n\n" + c.keys);
    EXPECT_EQ(r.status, c.status) << c.keys;
    EXPECT_EQ(!dir.exists("mailbox/m1.wml"), c.purged) << c.keys;
    std::size_t n = 0;
    for (std::size_t p = 0; (p = r.out.find("\n" + question, p)) != std::string::npos; ++p) ++n;
    EXPECT_EQ(n, c.questions) << c.keys << "\n" << utf8(r.out);
  }
}

TEST(Purge, AHundredLinesUpToTheMailListFitButNotOneMore) {
  for (int lines : {100, 101}) {
    AlMailDir dir;
    // "[Box]" and the title, then fillers, then "[Mails]" as line `lines`.
    write_inbox(dir, {"m1"}, std::vector<std::string>(static_cast<std::size_t>(lines - 3), "Filler=1"));
    const std::string before = dir.read("mailbox/inbox.box");
    RunResult r = dir.run("1\n\ny99\nx");
    if (lines == 100) {
      EXPECT_EQ(r.status, 0);
      EXPECT_FALSE(dir.exists("mailbox/m1.wml"));
      EXPECT_EQ(dir.read("mailbox/inbox.box"), before.substr(0, before.find("m1=R")));
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.out.find(sjis("エラー[9]")), std::string::npos) << utf8(r.out);
      EXPECT_TRUE(dir.exists("mailbox/m1.wml"));
      EXPECT_EQ(dir.read("mailbox/inbox.box"), before);
    }
  }
}

TEST(Purge, MailsListedAfterTheConversionStayListedWithTheirFiles) {
  AlMailDir dir;
  write_inbox(dir, {"m1", "m2"});
  // AL-Mail files a new mail between the conversion and the answer "y".
  RunOptions options;
  options.wrapper = {"sh", "-c",
                     "{ printf '1\\n\\n'; sleep 1; printf 'late=R\\r\\n' >> mailbox/inbox.box; "
                     "printf 'Subject: late\\r\\n\\r\\n' > mailbox/late.wml; printf 'y99\\n'; } | \"$0\" \"$@\""};
  RunResult r = dir.run("", options);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(listed(dir), std::vector<std::string>{"late"});
  EXPECT_TRUE(dir.exists("mailbox/late.wml"));
  EXPECT_FALSE(dir.exists("mailbox/m1.wml"));
  EXPECT_EQ(dir.read("tomoko.ren").find("late"), std::string::npos);
}

TEST(Purge, AMessageFileAlreadyGoneIsSkipped) {
  AlMailDir dir;
  write_inbox(dir, {"m1", "m2", "m3"});
  RunOptions options;
  options.wrapper = {"sh", "-c",
                     "{ printf '1\\n\\n'; sleep 1; rm mailbox/m2.wml; printf 'y99\\n'; } | \"$0\" \"$@\""};
  RunResult r = dir.run("", options);
  EXPECT_EQ(r.status, 0) << utf8(r.out);
  EXPECT_EQ(listed(dir), std::vector<std::string>{});
  EXPECT_FALSE(dir.exists("mailbox/m1.wml"));
  EXPECT_FALSE(dir.exists("mailbox/m3.wml"));
}

TEST(Purge, AFailedReplacementOfTheBoxFileDeletesNothing) {
  if (system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  // Under wine the rename happens in the wineserver, out of strace's reach.
  if (running_under_runner()) GTEST_SKIP() << "strace cannot fail a rename under wine";
  AlMailDir dir;
  write_inbox(dir, {"m1", "m2"});
  const std::string before = dir.read("mailbox/inbox.box");
  RunOptions options;
  options.wrapper = {"strace", "-f", "-o", "/dev/null", "-e", "inject=rename,renameat,renameat2:error=EIO"};
  options.env["ASAN_OPTIONS"] = "detect_leaks=0";  // the leak checker refuses to run under ptrace
  RunResult r = dir.run("1\n\ny99\nx", options);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(sjis("エラー[53]")), std::string::npos) << utf8(r.out);
  EXPECT_EQ(dir.read("mailbox/inbox.box"), before);
  EXPECT_TRUE(dir.exists("mailbox/m1.wml"));
  EXPECT_TRUE(dir.exists("mailbox/m2.wml"));
}

TEST(Purge, AKillAtAnyMomentLeavesAWholeBoxFileListingOnlyMailsThatExist) {
  constexpr int mails = 1500;
  std::vector<std::string> names;
  for (int i = 0; i < mails; ++i) names.push_back("k" + std::to_string(i));
  std::mt19937 random(20261220);
  for (int round = 0; round < 12; ++round) {
    AlMailDir dir;
    write_inbox(dir, names);
    const std::string before = dir.read("mailbox/inbox.box");
    const std::string head = before.substr(0, before.find("[Mails]\r\n") + 9);
    RunOptions options;
    // The kill comes from outside at a random moment of conversion or purge.
    int delay_ms = std::uniform_int_distribution<int>(5, 120)(random);
    options.wrapper = {"sh", "-c",
                       "printf '1\\nout\\ny99\\n' | \"$0\" \"$@\" & p=$!; sleep " + std::to_string(delay_ms / 1000.0) +
                           "; kill -9 $p 2>/dev/null; wait $p; exit 0"};
    dir.run("", options);
    std::string box = dir.read("mailbox/inbox.box");
    ASSERT_TRUE(box == before || box.rfind(head, 0) == 0) << "round " << round;
    for (const std::string& n : listed(dir))
      ASSERT_TRUE(dir.exists("mailbox/" + n + ".wml")) << "round " << round << ": " << n;
    // What was listed and is no longer listed had been converted.
    std::string card = dir.read("out.ren");
    ASSERT_TRUE(box == before || card.find("#E\r\n\r\n") != std::string::npos) << "round " << round;
  }
}

}  // namespace
}  // namespace mail2ren::e2e
