// mail2ren check: what a conversion would stumble on, found before it starts.

#include <gtest/gtest.h>

#include "e2e/commands_support.h"

namespace mail2ren::e2e {
namespace {

using namespace commands;

// --- check -----------------------------------------------------------------

TEST(CheckCommand, ACleanStoreGivesASummaryLinePerFolderAndStatusZero) {
  // Covers the clean case: the untouched sample store, checked first as a whole and then by two
  // named folders. The snapshot is compared after both runs, so a check that rewrote, renamed or
  // added a regular file would fail here.
  AlMailDir dir;
  dir.copy_sample();
  const auto before = snapshot(dir);
  RunResult r = command(dir, {"check"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The English text goes through sjis as well, because said converts its Japanese side alone and
  // the folder titles stay Japanese in either language.
  EXPECT_EQ(r.out, said("0 <受信箱> default.box: 3 通、問題なし\n"
                        "1 <Work> work.box: 3 通、問題なし\n"
                        "2 <fpr> fpr.box: 4 通、問題なし\n"
                        "3 <家族> family.box: 2 通、問題なし\n"
                        "4 <Archive 1997> archive.box: 0 通、問題なし\n",
                        sjis("0 <受信箱> default.box: 3 mails, no problems\n"
                             "1 <Work> work.box: 3 mails, no problems\n"
                             "2 <fpr> fpr.box: 4 mails, no problems\n"
                             "3 <家族> family.box: 2 mails, no problems\n"
                             "4 <Archive 1997> archive.box: 0 mails, no problems\n")));
  EXPECT_EQ(r.err, "");
  // One folder is named by title and the other by number. The lines come in the order of the
  // arguments, 2 before 0, not in folder order.
  r = command(dir, {"check", "fpr", "0"});
  EXPECT_EQ(r.out, said("2 <fpr> fpr.box: 4 通、問題なし\n0 <受信箱> default.box: 3 通、問題なし\n",
                        sjis("2 <fpr> fpr.box: 4 mails, no problems\n0 <受信箱> default.box: 3 mails, no problems\n")));
  EXPECT_EQ(snapshot(dir), before);
}

TEST(CheckCommand, AMissingMessageFileIsOneLineWithItsFolderLineAndEntry) {
  AlMailDir dir;
  write_two_folders(dir, {"m1", "m2"}, {"s1"});
  // The entry m2=R stays in inbox.box while its file goes, so list and directory disagree on
  // exactly one mail.
  std::filesystem::remove(dir.mailbox() / "m2.wml");
  const auto before = snapshot(dir);
  RunResult r = command(dir, {"check"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, said("0 <Default> default.box: 0 通、問題なし\n"
                        "1 <inbox> inbox.box:5: m2=R: メールのファイルがありません: " + shown_path("mailbox/m2.wml") + "\n"
                        "1 <inbox> inbox.box: 2 通、問題 1 件\n"
                        "2 <second> second.box: 1 通、問題なし\n",
                        "0 <Default> default.box: 0 mails, no problems\n"
                        "1 <inbox> inbox.box:5: m2=R: no message file: " + shown_path("mailbox/m2.wml") + "\n"
                        "1 <inbox> inbox.box: 2 mails, 1 problem\n"
                        "2 <second> second.box: 1 mail, no problems\n"));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(snapshot(dir), before);
  // Only the folders named.
  r = command(dir, {"check", "second"});
  // The status speaks for the folders checked in this run: inbox still has its problem, yet second
  // alone gives 0.
  EXPECT_EQ(r.status, 0);
}

TEST(CheckCommand, EveryKindOfProblemInOneFolder) {
  AlMailDir dir;
  write_two_folders(dir, {"ok"});
  // No blank line ends this header, so the file stops inside it.
  dir.write("mailbox/cut.wml", "Subject: cut\r\nFrom: x\r\n");
  dir.write("mailbox/lf.wml", "Subject: lf\r\n\r\nhalf\nline\r\n");
  // A directory under a message file's name: the path exists, so it must be told apart from a
  // missing file.
  std::filesystem::create_directory(dir.mailbox() / "dir.wml");
  dir.write("mailbox/inbox.box", "[Box]\r\nTitle=inbox\r\n[Mails]\r\n"
                                 "ok=R\r\nnoequals\r\n..\\up=R\r\ncut=R\r\nlf=C\r\ndir=R\r\nok=R\nok=R\r\n");
  RunResult r = dir.run("", in_utf8({"check", "1"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(text_in_utf8(r.out),
            "1 <inbox> inbox.box:5: noequals: 「=」がありません\n"
            "1 <inbox> inbox.box:6: ..\\up=R: 名前にディレクトリが含まれています\n"
            "1 <inbox> inbox.box:7: cut=R: ヘッダーの途中でファイルが終わっています: " + shown_path("mailbox/cut.wml") + "\n"
            "1 <inbox> inbox.box:8: lf=C: " + shown_path("mailbox/lf.wml") + " の 3 行目に LF だけの改行があります\n"
            "1 <inbox> inbox.box:9: dir=R: 普通のファイルではありません: " + shown_path("mailbox/dir.wml") + "\n"
            "1 <inbox> inbox.box:10: ok=R^Jok=R: LF だけの改行があります\n"
            "1 <inbox> inbox.box: 7 通、問題 6 件\n");
  // Where the console shows no Japanese, every cause in English.
  if (running_under_runner()) return;  // the Windows build speaks Japanese there
  r = command(dir, {"check", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "1 <inbox> inbox.box:5: noequals: no \"=\" in the entry\n"
            "1 <inbox> inbox.box:6: ..\\up=R: the name has a directory in it\n"
            "1 <inbox> inbox.box:7: cut=R: the file ends inside the header: mailbox/cut.wml\n"
            "1 <inbox> inbox.box:8: lf=C: mailbox/lf.wml line 3 holds a line break of LF alone\n"
            "1 <inbox> inbox.box:9: dir=R: not a regular file: mailbox/dir.wml\n"
            "1 <inbox> inbox.box:10: ok=R^Jok=R: a line break of LF alone\n"
            "1 <inbox> inbox.box: 7 mails, 6 problems\n");
}

TEST(CheckCommand, AFifoInTheMailboxIsReportedWithoutWaitingForIt) {
  if (running_under_runner()) GTEST_SKIP() << "a POSIX FIFO";
  AlMailDir dir;
  write_two_folders(dir, {"m1", "pipe"});
  std::filesystem::remove(dir.mailbox() / "pipe.wml");
  // Nothing ever opens this FIFO for writing, so a plain blocking open for reading would hang. The
  // check has to learn the file's type without such an open.
  ASSERT_EQ(mkfifo((dir.mailbox() / "pipe.wml").c_str(), 0600), 0);
  RunOptions options = with_args({"check", "1"});
  options.timeout_seconds = 60;  // an opening that waited for a writer: killed, status 137
  RunResult r = dir.run("", options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "1 <inbox> inbox.box:5: pipe=R: not a regular file: mailbox/pipe.wml\n"
                   "1 <inbox> inbox.box: 2 mails, 1 problem\n");
}

}  // namespace
}  // namespace mail2ren::e2e
