// Purging a converted folder: exactly the converted mails go, the box file is
// replaced in one step before any message file is deleted, and no failure or
// kill leaves a box file that lists a mail whose file is gone. Also what the
// purge does with the files that a mailbox may hold besides: links, files of
// other users, pipes, files that happen to bear a name like its own.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <fstream>
#include <optional>
#include <filesystem>
#include <random>
#include <stdexcept>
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
  // AL-Mail files a new mail while the question waits for its answer.
  RunOptions options;
  options.turns = {{question,
                    [&](int) {
                      std::ofstream(dir.mailbox() / "inbox.box", std::ios::binary | std::ios::app) << "late=R\r\n";
                      dir.write("mailbox/late.wml", "Subject: late\r\n\r\n");
                    },
                    "y99\n"}};
  RunResult r = dir.run("1\n\n", options);
  EXPECT_EQ(r.status, 0) << utf8(r.out + r.err);
  EXPECT_EQ(listed(dir), std::vector<std::string>{"late"});
  EXPECT_TRUE(dir.exists("mailbox/late.wml"));
  EXPECT_FALSE(dir.exists("mailbox/m1.wml"));
  EXPECT_EQ(dir.read("tomoko.ren").find("late"), std::string::npos);
}

TEST(Purge, AMessageFileAlreadyGoneIsSkipped) {
  AlMailDir dir;
  write_inbox(dir, {"m1", "m2", "m3"});
  RunOptions options;
  options.turns = {{question, [&](int) { std::filesystem::remove(dir.mailbox() / "m2.wml"); }, "y99\n"}};
  RunResult r = dir.run("1\n\n", options);
  EXPECT_EQ(r.status, 0) << utf8(r.out + r.err);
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

const std::string purged_inbox = crlf_lines({"[Box]", "Title=inbox", "[Mails]"});

#define SKIP_UNDER_RUNNER(why) \
  if (running_under_runner()) GTEST_SKIP() << why

TEST(Purge, AFileThatMerelyBearsTheNameOfAnOlderReplacementIsNeverTouched) {
  AlMailDir dir;
  // A user's backup as "inbox.box.new", and a folder whose box file the
  // profile names so.
  dir.write_profile({"inbox.box", "inbox.box.new"});
  dir.write_box("default.box", "Default", {});
  dir.write_box("inbox.box", "inbox", {"m1=R", "m2=R"});
  dir.write_box("inbox.box.new", "other", {"o1=R"});
  for (const char* m : {"m1", "m2", "o1"}) dir.write_mail(m, {"Subject: x"}, {"body"});
  const std::string other = dir.read("mailbox/inbox.box.new");
  RunResult r = dir.run("1\n\ny99\n");
  EXPECT_EQ(r.status, 0) << utf8(r.out);
  EXPECT_EQ(dir.read("mailbox/inbox.box"), purged_inbox);
  EXPECT_EQ(dir.read("mailbox/inbox.box.new"), other);
  EXPECT_TRUE(dir.exists("mailbox/o1.wml"));
}

TEST(Purge, ALinkedBoxFileIsRewrittenBesideItsTargetAndTheLinkStays) {
  SKIP_UNDER_RUNNER("wine follows a symbolic link as if it were the file");
  AlMailDir dir;
  write_inbox(dir, {"m1", "m2"});
  std::filesystem::create_directories(dir.root() / "store");
  std::filesystem::rename(dir.mailbox() / "inbox.box", dir.root() / "store" / "inbox.box");
  std::filesystem::create_symlink("../store/inbox.box", dir.mailbox() / "inbox.box");
  RunResult r = dir.run("1\n\ny99\n");
  EXPECT_EQ(r.status, 0) << utf8(r.out);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.mailbox() / "inbox.box"));
  EXPECT_EQ(dir.read("store/inbox.box"), purged_inbox);
  EXPECT_FALSE(dir.exists("mailbox/m1.wml"));
  std::vector<std::string> store;
  for (const auto& e : std::filesystem::directory_iterator(dir.root() / "store")) store.push_back(e.path().filename());
  EXPECT_EQ(store, std::vector<std::string>{"inbox.box"});
}

TEST(Purge, ABoxFileWithASecondNameIsRefusedAndNothingIsDeleted) {
  AlMailDir dir;
  write_inbox(dir, {"m1", "m2"});
  const std::string before = dir.read("mailbox/inbox.box");
  std::filesystem::create_hard_link(dir.mailbox() / "inbox.box", dir.root() / "inbox-backup.box");
  RunResult r = dir.run("1\n\ny99\nx");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(sjis("エラー[75]")), std::string::npos) << utf8(r.out);
  EXPECT_NE(r.out.find(sjis("ボックスファイルにほかの名前（ハードリンク）があります")), std::string::npos)
      << utf8(r.out);
  EXPECT_EQ(dir.read("mailbox/inbox.box"), before);
  EXPECT_EQ(std::filesystem::hard_link_count(dir.mailbox() / "inbox.box"), 2u);
  EXPECT_TRUE(dir.exists("mailbox/m1.wml") && dir.exists("mailbox/m2.wml"));
  EXPECT_EQ(replacements_of(dir, "inbox.box"), std::vector<std::string>{});
}

TEST(Purge, ABoxFileOfAnotherUserKeepsItsOwnerGroupAndMode) {
  SKIP_UNDER_RUNNER("Windows keeps no POSIX owner");
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  AlMailDir dir;
  write_inbox(dir, {"m1", "m2"});
  const std::string box = (dir.mailbox() / "inbox.box").string();
  ASSERT_EQ(::chown(box.c_str(), 4242, 4343), 0);
  ASSERT_EQ(::chmod(box.c_str(), 0640), 0);
  RunResult r = dir.run("1\n\ny99\n");
  EXPECT_EQ(r.status, 0) << utf8(r.out);
  struct stat st {};
  ASSERT_EQ(::stat(box.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4242u);
  EXPECT_EQ(st.st_gid, 4343u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(dir.read("mailbox/inbox.box"), purged_inbox);
}

TEST(Purge, ABoxFileWhoseOwnerCannotBeKeptIsRefusedAndNothingIsDeleted) {
  SKIP_UNDER_RUNNER("Windows keeps no POSIX owner");
  if (geteuid() != 0 || system("command -v setpriv >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs root to hand the files over and setpriv to purge as another user";
  AlMailDir dir;
  write_inbox(dir, {"m1", "m2"});
  const std::string box = (dir.mailbox() / "inbox.box").string();
  const std::string before = dir.read("mailbox/inbox.box");
  // The user nobody may read and write everything, but owns nothing.
  std::filesystem::permissions(dir.root(), std::filesystem::perms::all);
  std::filesystem::permissions(dir.mailbox(), std::filesystem::perms::all);
  for (const auto& e : std::filesystem::directory_iterator(dir.mailbox()))
    std::filesystem::permissions(e.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                               std::filesystem::perms::group_read | std::filesystem::perms::group_write |
                                               std::filesystem::perms::others_read |
                                               std::filesystem::perms::others_write);
  ASSERT_EQ(::chown(box.c_str(), 4242, 4343), 0);
  RunOptions options;
  options.wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  if (system(("setpriv --reuid=65534 --regid=65534 --clear-groups test -x '" + program_path() + "'").c_str()) != 0)
    GTEST_SKIP() << "the program cannot be run as nobody here";
  RunResult r = dir.run("1\nout\ny99\nx", options);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(sjis("ボックスファイルの所有者とグループを保てません")), std::string::npos) << utf8(r.out);
  EXPECT_EQ(dir.read("mailbox/inbox.box"), before);
  struct stat st {};
  ASSERT_EQ(::stat(box.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4242u);
  EXPECT_TRUE(dir.exists("mailbox/m1.wml") && dir.exists("mailbox/m2.wml"));
  EXPECT_EQ(replacements_of(dir, "inbox.box"), std::vector<std::string>{});
}

TEST(Purge, APipeInTheMailboxIsRefusedAtOnceNamingIt) {
  SKIP_UNDER_RUNNER("a pipe in a directory is a POSIX thing");
  struct Case {
    std::string what;
    std::string pipe;  // in the mailbox
    bool catalogue;    // refused while the folder table is built: the instruction instead of the report
  };
  const Case cases[] = {
      {"a message file", "m2.wml", false},
      {"a box file", "inbox.box", true},
      {"the profile", "almail.prf", true},
  };
  for (const Case& c : cases) {
    AlMailDir dir;
    write_inbox(dir, {"m1", "m2"});
    std::filesystem::remove(dir.mailbox() / c.pipe);
    ASSERT_EQ(mkfifo((dir.mailbox() / c.pipe).c_str(), 0600), 0);
    // A FIFO that no one writes: an opening that waited for a writer would
    // wait until the guard kills the program.
    RunOptions options;
    options.timeout_seconds = 60;
    RunResult r = dir.run("1\n\ny99\nx", options);
    EXPECT_EQ(r.status, 1) << c.what;
    if (c.catalogue) {
      EXPECT_NE(r.out.find(sjis("このプログラムを置いてから使ってください")), std::string::npos) << c.what;
    } else {
      EXPECT_NE(r.out.find(sjis("エラー[75]")), std::string::npos) << c.what << utf8(r.out);
      EXPECT_NE(r.out.find(".\\mailbox\\" + c.pipe + ": " + sjis("通常のファイルではありません")), std::string::npos)
          << c.what << utf8(r.out);
      EXPECT_TRUE(dir.exists("mailbox/m1.wml")) << c.what;
    }
  }
}

/// The purge's lock of the box file, as another copy of the program holds
/// it, for as long as the test wants.
class LockOfAnotherCopy {
 public:
  explicit LockOfAnotherCopy(const AlMailDir& dir) : fd_(::open((dir.mailbox() / "inbox.box").c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) throw std::runtime_error("cannot lock the box file");
  }
  ~LockOfAnotherCopy() { ::close(fd_); }
  LockOfAnotherCopy(const LockOfAnotherCopy&) = delete;
  LockOfAnotherCopy& operator=(const LockOfAnotherCopy&) = delete;

 private:
  int fd_;
};

/// Returns once the process `pid` sleeps (as the purge does between its
/// tries of a lock) or has ended; at once where /proc does not tell.
void wait_until_asleep(int pid) {
  const std::string stat_path = "/proc/" + std::to_string(pid) + "/stat";
  for (;;) {
    std::ifstream in(stat_path);
    std::string stat;
    if (!std::getline(in, stat)) return;
    const std::size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos || name_end + 2 >= stat.size()) return;
    const char state = stat[name_end + 2];
    if (state == 'S' || state == 'Z') return;
    std::this_thread::yield();
  }
}

const std::string wait_ran_out = sjis("ほかの mail2ren がこのフォルダのメールを削除しています");

/// A folder of two mails whose box file another copy of the program holds
/// locked, as it does while it purges the folder.
class PurgeBesideAnotherCopy : public ::testing::Test {
 protected:
  PurgeBesideAnotherCopy() {
    write_inbox(dir, {"m1", "m2"});
    before = dir.read("mailbox/inbox.box");
    held.emplace(dir);
  }

  /// Nothing was purged: the box file is as it was, both message files are there.
  void expect_nothing_purged() const {
    EXPECT_EQ(dir.read("mailbox/inbox.box"), before);
    EXPECT_TRUE(dir.exists("mailbox/m1.wml") && dir.exists("mailbox/m2.wml"));
  }

  AlMailDir dir;
  std::string before;
  std::optional<LockOfAnotherCopy> held;
};

TEST_F(PurgeBesideAnotherCopy, AFolderThatAnotherCopyKeepsPurgingIsLeftToIt) {
  SKIP_UNDER_RUNNER("the lock is taken here with flock");
  RunResult r = dir.run("1\n\ny99\nx");
  EXPECT_EQ(r.status, 1) << utf8(r.out);
  EXPECT_NE(r.out.find(sjis("エラー[75]")), std::string::npos) << utf8(r.out);
  EXPECT_NE(r.out.find(wait_ran_out), std::string::npos) << utf8(r.out);
  expect_nothing_purged();
}

TEST_F(PurgeBesideAnotherCopy, AStopSignalDuringTheWaitEndsItAndDeletesNothing) {
  SKIP_UNDER_RUNNER("the lock is taken here with flock, and a POSIX signal sent");
  RunOptions options;
  // Once "y" is read the purge tries the lock, and sleeps between tries.
  options.turns = {{question, {}, "y99\nx"}, {"", [](int pid) {
                                                wait_until_asleep(pid);
                                                kill(pid, SIGTERM);
                                              },
                                              ""}};
  RunResult r = dir.run("1\n\n", options);
  EXPECT_EQ(r.status, 143) << utf8(r.out + r.err);
  EXPECT_EQ(r.out.find(wait_ran_out), std::string::npos) << "the wait ran out before the stop ended it";
  expect_nothing_purged();
}

TEST(Purge, AMessageFileChangedWhileTheQuestionWaitsStaysListedWithItsFile) {
  AlMailDir dir;
  write_inbox(dir, {"m1", "m2", "m3"});
  RunOptions options;
  options.turns = {{question,
                    [&](int) { std::ofstream(dir.mailbox() / "m2.wml", std::ios::binary | std::ios::app) << "more\r\n"; },
                    "y99\n"}};
  RunResult r = dir.run("1\n\n", options);
  EXPECT_EQ(r.status, 0) << utf8(r.out + r.err);
  EXPECT_EQ(listed(dir), std::vector<std::string>{"m2"});
  EXPECT_TRUE(dir.exists("mailbox/m2.wml"));
  EXPECT_FALSE(dir.exists("mailbox/m1.wml") || dir.exists("mailbox/m3.wml"));
}

TEST(Purge, ALineThatMayHoldTwoEntriesStaysWithBothFiles) {
  AlMailDir dir;
  write_inbox(dir, {"m1"});
  dir.write_mail("b1", {"Subject: b1"}, {"body"});
  dir.write_mail("c1", {"Subject: c1"}, {"body"});
  const std::string lone_lf = "b1=R\nc1=R\r\n";
  dir.write("mailbox/inbox.box", dir.read("mailbox/inbox.box") + lone_lf);
  RunResult r = dir.run("1\n\ny99\n");
  EXPECT_EQ(r.status, 0) << utf8(r.out);
  EXPECT_EQ(dir.read("mailbox/inbox.box"), purged_inbox + lone_lf);
  EXPECT_TRUE(dir.exists("mailbox/b1.wml") && dir.exists("mailbox/c1.wml"));
  EXPECT_FALSE(dir.exists("mailbox/m1.wml"));
}

TEST(Purge, AReplacementLeftByAKilledRunIsRemovedByTheNextPurge) {
  AlMailDir dir;
  write_inbox(dir, {"m1"});
  const std::string stale = replacement_name(dir, "inbox.box");
  dir.write("mailbox/" + stale, "what a killed purge had written");
  RunResult r = dir.run("1\n\ny99\n");
  EXPECT_EQ(r.status, 0) << utf8(r.out);
  EXPECT_EQ(dir.read("mailbox/inbox.box"), purged_inbox);
  EXPECT_EQ(replacements_of(dir, "inbox.box"), std::vector<std::string>{});
}

TEST(Purge, TwoCopiesAppendingToOneCardFileLoseNoCardOfADeletedMail) {
  // Two folders converted and purged at once into one card file, as two
  // commands started side by side: the second writer waits for the first,
  // so that every mail deleted has its card, round after round.
  constexpr int rounds = 50;
  constexpr int mails = 12;
  for (int round = 0; round < rounds; ++round) {
    AlMailDir dir;
    dir.write_profile({"a.box", "b.box"});
    dir.write_box("default.box", "Default", {});
    std::vector<std::string> all;
    for (const char* folder : {"a", "b"}) {
      std::vector<std::string> entries;
      for (int i = 0; i < mails; ++i) {
        const std::string name = std::string("mail_") + folder + std::to_string(i);
        entries.push_back(name + "=R");
        dir.write_mail(name, {"Subject: " + name}, {"body of " + name});
        all.push_back(name);
      }
      dir.write_box(std::string(folder) + ".box", folder, entries);
    }
    RunResult first, second;
    std::thread other([&] { first = dir.run("", with_args({"convert", "-a", "cards.ren", "--purge", "1"})); });
    second = dir.run("", with_args({"convert", "-a", "cards.ren", "--purge", "2"}));
    other.join();
    for (const RunResult* r : {&first, &second}) {
      // Both go through; one that waited too long says why and did nothing.
      EXPECT_TRUE(r->status == 0 || (r->status == 1 && r->err.find(sjis("ほかのプログラムがカードファイルに書き込んでいます")) != std::string::npos))
          << round << ": " << r->status << " " << utf8(r->err);
    }
    const std::string cards = dir.exists("cards.ren") ? dir.read("cards.ren") : "";
    for (const std::string& name : all) {
      if (dir.exists("mailbox/" + name + ".wml")) continue;
      EXPECT_NE(cards.find("body of " + name + "\r\n"), std::string::npos) << round << ": " << name << " deleted without its card";
    }
    if (::testing::Test::HasFailure()) break;
  }
}

/// Folder 1, "inbox", with `n` mails m0, m1, ... listed.
std::vector<std::string> write_numbered_inbox(const AlMailDir& dir, int n) {
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) names.push_back("m" + std::to_string(i));
  write_inbox(dir, names);
  return names;
}

/// Every mail the box file lists has its file, and every converted mail
/// whose file is gone has its card.
void expect_no_mail_lost_to(const AlMailDir& dir, const std::string& card_file, const std::vector<std::string>& converted,
                            const std::string& context) {
  for (const std::string& name : listed(dir))
    EXPECT_TRUE(dir.exists("mailbox/" + name + ".wml")) << context << ": " << name << " is listed without its file";
  const std::string cards = dir.exists(card_file) ? dir.read(card_file) : "";
  for (const std::string& name : converted) {
    if (!dir.exists("mailbox/" + name + ".wml")) {
      EXPECT_NE(cards.find("Subject: " + name + "\r\n"), std::string::npos) << context << ": " << name << " has no card";
    }
  }
}

void expect_no_mail_lost(const AlMailDir& dir, const std::vector<std::string>& converted, const std::string& context) {
  expect_no_mail_lost_to(dir, "cards.ren", converted, context);
}

TEST(Purge, AMailClientHoldingTheBoxFileOpenIsWaitedForAndNeverFooled) {
  // The client holds the box file open while the purge starts, saves it in
  // place with a new entry a moment later and lets go: the purge waits for
  // it, and the new entry is never lost; one that waits too long is
  // refused, nothing done.
  constexpr int rounds = 50;
  std::mt19937 random(20261220);
  for (int round = 0; round < rounds; ++round) {
    const std::string context = "round " + std::to_string(round);
    AlMailDir dir;
    const std::vector<std::string> names = write_numbered_inbox(dir, 10);
    dir.write_mail("late", {"Subject: late"}, {"body"});
    const int client = ::open((dir.mailbox() / "inbox.box").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(client, 0);
    RunResult r;
    std::thread purge([&] { r = dir.run("", with_args({"convert", "-o", "cards.ren", "--purge", "1"})); });
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 30000)(random)));
    // Saved in place: the whole box file written anew, the late entry last.
    const std::string saved = dir.read("mailbox/inbox.box") + "late=R\r\n";
    ASSERT_EQ(::ftruncate(client, 0), 0);
    ASSERT_EQ(::pwrite(client, saved.data(), saved.size(), 0), static_cast<ssize_t>(saved.size()));
    ::close(client);
    purge.join();
    // Done, or ended with an error report (the conversion may meet the
    // box file cut by the save, the purge may wait too long).
    EXPECT_TRUE(r.status == 0 || (r.status == 1 && r.err.rfind("mail2ren: convert: ", 0) == 0))
        << context << ": " << r.status << " " << utf8(r.err) << " (standard output: " << utf8(r.out) << ")";
    // The late mail is listed still, or was converted in time and purged.
    const std::vector<std::string> now = listed(dir);
    if (dir.exists("mailbox/late.wml")) {
      EXPECT_NE(std::find(now.begin(), now.end(), "late"), now.end()) << context << ": the late entry was lost";
    }
    std::vector<std::string> all = names;
    all.push_back("late");
    expect_no_mail_lost(dir, all, context);
    if (::testing::Test::HasFailure()) break;
  }
}

TEST(Purge, ListAndCheckTellOfAStoppedPurgeAndOfAJournalThatCannotBeRead) {
  for (bool readable : {true, false}) {
    AlMailDir dir;
    write_inbox(dir, {"m1"});
    dir.write("mailbox/inbox.box.mail2ren-journal", readable ? "mail2ren purge journal 1\r\nend\r\n" : "what is this");
    // The commands' language: English in the C locale, Japanese from the
    // Windows build, which speaks it everywhere.
    const std::string note =
        running_under_runner()
            ? sjis(readable ? "中断した削除が残っています" : "中断した削除の記録を読めません")
            : std::string(readable ? "a stopped purge is left" : "the record of a stopped purge cannot be read");
    for (const char* command : {"list", "check"}) {
      RunResult r = dir.run("", with_args({command}));
      EXPECT_EQ(r.status, 0) << command << utf8(r.err);
      const std::string journal = running_under_runner() ? "mailbox\\inbox.box.mail2ren-journal: "
                                                         : "mailbox/inbox.box.mail2ren-journal: ";
      EXPECT_NE(r.err.find(journal + note), std::string::npos) << command << utf8(r.err);
      EXPECT_EQ(r.out.find(note), std::string::npos) << command;
    }
  }
}

TEST(Purge, AStopDuringTheDeletionsSaysWhatIsLeftAndTheNextPurgeFinishesIt) {
  if (running_under_runner()) GTEST_SKIP() << "POSIX signals sent by the test";
  // SIGTERM, SIGINT or SIGHUP the moment the journal's end is on the disk,
  // that is while the message files go, in the dialogue and in convert: one
  // line on standard error, the status of the signal, and the rest finished
  // by the next purge.
  constexpr int rounds = 50;
  constexpr int mails = 400;
  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  int stopped = 0;
  for (int round = 0; round < rounds; ++round) {
    const std::string context = "round " + std::to_string(round);
    AlMailDir dir;
    const std::vector<std::string> names = write_numbered_inbox(dir, mails);
    const std::string journal = (dir.mailbox() / "inbox.box.mail2ren-journal").string();
    const std::string err_file = (dir.root() / "err.txt").string();
    const int signal = signals[round % 3];
    // Every other round the dialogue, answered from a pipe.
    const bool dialogue = round % 2 == 1;
    int answers[2];
    ASSERT_EQ(pipe(answers), 0);
    const std::string input = "1\ncards\ny99\n";
    ASSERT_EQ(::write(answers[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(answers[1]);
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.root().c_str()) != 0) _exit(126);
      const int null = ::open("/dev/null", O_RDWR);
      const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(dialogue ? answers[0] : null, 0);
      dup2(null, 1);
      dup2(err, 2);
      setenv("LC_ALL", "C", 1);
      unsetenv("MAIL2REN_ENCODING");
      // Every other pair of rounds, the steps in the directory on eight
      // threads at once, as a user may set them.
      if (round % 4 >= 2) setenv("MAIL2REN_DELETIONS_AT_ONCE", "8", 1);
      if (dialogue)
        execl(program_path().c_str(), program_path().c_str(), static_cast<char*>(nullptr));
      else
        execl(program_path().c_str(), program_path().c_str(), "convert", "-o", "cards.ren", "--purge", "1",
              static_cast<char*>(nullptr));
      _exit(127);
    }
    ::close(answers[0]);
    ASSERT_GT(pid, 0);
    // The event: the journal's end, written right before the new box file
    // takes the old one's place.
    for (int status = 0;;) {
      std::ifstream in(journal, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (bytes.find("\r\nend\r\n") != std::string::npos) {
        kill(pid, signal);
        break;
      }
      if (waitpid(pid, &status, WNOHANG) == pid) {
        ADD_FAILURE() << context << ": ended before its journal was seen, status " << status;
        break;
      }
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) continue;  // reaped above
    const std::string err = dir.read("err.txt");
    std::size_t left = 0;
    for (const std::string& n : names) left += dir.exists("mailbox/" + n + ".wml") || dir.exists("mailbox/" + n + ".wml.mail2ren-deleting");
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      EXPECT_EQ(left, 0u) << context;  // done before the signal was acted on
      continue;
    }
    ASSERT_TRUE(WIFEXITED(status)) << context;
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal) << context << ": " << utf8(err);
    // The dialogue speaks Japanese; convert, in the C locale, English.
    const std::string stop_line =
        dialogue ? sjis("inboxのフォルダの削除を中断しました。残りのメールファイル " + std::to_string(left) +
                        " 個は、このフォルダの次の削除で削除されます\n")
                 : "the purge of the folder inbox stopped; its next purge deletes the " + std::to_string(left) +
                       " message files left\n";
    const std::string stop_start = dialogue ? sjis("inboxのフォルダの削除を中断しました") : "the purge of the folder inbox stopped";
    if (err.find(stop_start) == std::string::npos) {
      // Stopped before the deletions began: nothing was deleted.
      EXPECT_EQ(left, names.size()) << context << ": " << utf8(err);
    } else {
      ++stopped;
      // Its own line, after what the command says of a stop.
      EXPECT_NE(err.find(stop_line), std::string::npos) << context << ": " << utf8(err);
    }
    expect_no_mail_lost_to(dir, "cards.ren", names, context);
    // The next purge, with a new mail in the folder, finishes the rest.
    dir.write_mail("next", {"Subject: next"}, {"body"});
    dir.write("mailbox/inbox.box", dir.read("mailbox/inbox.box") + "next=R\r\n");
    RunResult next = dir.run("", with_args({"convert", "-o", "more.ren", "--purge", "1"}));
    EXPECT_EQ(next.status, 0) << context << utf8(next.err);
    for (const std::string& n : names) EXPECT_FALSE(dir.exists("mailbox/" + n + ".wml")) << context << ": " << n;
    for (const auto& entry : std::filesystem::directory_iterator(dir.mailbox()))
      EXPECT_EQ(entry.path().filename().string().find(".mail2ren-"), std::string::npos) << context << ": " << entry.path();
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(stopped, rounds / 2);
}

TEST(Purge, AClientSavingByRenameWhileThePurgeWorksIsNeverOverwritten) {
  if (running_under_runner()) GTEST_SKIP() << "inotify and a POSIX child started by the test";
  // The client saves the box file while the purge writes the new one: the
  // purge is held the moment its new box file appears, or (every other pair
  // of rounds) at its next reading of the box file, which is its last before
  // the swap; the client writes its own box file, with a new mail, beside the
  // old one and renames it over the box file's name (which in every other
  // round is a symbolic link to the box file elsewhere, replaced by the
  // rename), and the purge goes on. No round may leave the new mail listed
  // nowhere, a mail listed whose file is gone, or a mail gone without its
  // card.
  constexpr int rounds = 52;
  for (int round = 0; round < rounds; ++round) {
    const bool linked = round % 2 == 1;
    const bool at_last_reading = round / 2 % 2 == 1;
    const std::string context = "round " + std::to_string(round) + (linked ? ", linked" : "") +
                                (at_last_reading ? ", held at the last reading" : ", held at the new file");
    AlMailDir dir;
    const std::vector<std::string> names = write_numbered_inbox(dir, 60);
    if (linked) {
      std::filesystem::create_directories(dir.root() / "store");
      std::filesystem::rename(dir.mailbox() / "inbox.box", dir.root() / "store" / "inbox.box");
      std::filesystem::create_symlink("../store/inbox.box", dir.mailbox() / "inbox.box");
    }
    const std::filesystem::path beside = linked ? dir.root() / "store" : dir.mailbox();
    const std::string err_file = (dir.root() / "err.txt").string();
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, beside.c_str(), IN_CREATE | IN_ACCESS), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.root().c_str()) != 0) _exit(126);
      const int null = ::open("/dev/null", O_RDWR);
      const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(null, 0);
      dup2(null, 1);
      dup2(err, 2);
      setenv("LC_ALL", "C", 1);
      unsetenv("MAIL2REN_ENCODING");
      execl(program_path().c_str(), program_path().c_str(), "convert", "-o", "cards.ren", "--purge", "1",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    // The event: the new box file beside the box file, being written, or
    // the box file's reading after that. The system tells of each, however
    // busy the machine; the new file is synced before it takes the box
    // file's place, which gives the moment.
    int status = 0;
    bool created = false;
    bool seen = false;
    while (!seen) {
      pollfd ready{watch, POLLIN, 0};
      if (::poll(&ready, 1, 20000) <= 0) break;
      alignas(inotify_event) char events[4096];
      const ssize_t got = ::read(watch, events, sizeof events);
      for (ssize_t at = 0; got > 0 && at < got && !seen;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->len > 0 && (event->mask & IN_CREATE) && is_replacement_of(event->name, "inbox.box"))
          created = true;
        if (created && (!at_last_reading || ((event->mask & IN_ACCESS) && std::string(event->name) == "inbox.box")))
          seen = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    if (seen) kill(pid, SIGSTOP);
    ::close(watch);
    if (!seen) {
      waitpid(pid, &status, 0);
      FAIL() << context << ": no new box file was written, status " << status << ": " << utf8(dir.read("err.txt"));
    }
    // The client's save: the mail's file first, then its entry.
    dir.write_mail("new", {"Subject: new"}, {"body"});
    dir.write("mailbox/inbox.box.client", dir.read("mailbox/inbox.box") + "new=R\r\n");
    std::filesystem::rename(dir.mailbox() / "inbox.box.client", dir.mailbox() / "inbox.box");
    kill(pid, SIGCONT);
    ASSERT_EQ(waitpid(pid, &status, 0), pid) << context;
    const std::string err = dir.read("err.txt");
    ASSERT_TRUE(WIFEXITED(status)) << context << ": " << status;
    EXPECT_TRUE(WEXITSTATUS(status) == 0 || (WEXITSTATUS(status) == 1 && err.rfind("mail2ren: convert: ", 0) == 0))
        << context << ": " << WEXITSTATUS(status) << " " << utf8(err);
    const std::vector<std::string> now = listed(dir);
    EXPECT_NE(std::find(now.begin(), now.end(), "new"), now.end()) << context << ": the new mail is listed nowhere";
    std::string without_file;
    for (const std::string& name : now)
      if (!dir.exists("mailbox/" + name + ".wml")) without_file += " " + name;
    EXPECT_EQ(without_file, "") << context << ": listed without their files";
    const std::string cards = dir.exists("cards.ren") ? dir.read("cards.ren") : "";
    for (const std::string& name : names) {
      if (!dir.exists("mailbox/" + name + ".wml")) {
        EXPECT_NE(cards.find("Subject: " + name + "\r\n"), std::string::npos) << context << ": " << name << " has no card";
      }
    }
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
}  // namespace mail2ren::e2e
