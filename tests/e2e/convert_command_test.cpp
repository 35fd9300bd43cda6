// mail2ren convert: the dialogue's card files byte for byte, and its failures.

#include <gtest/gtest.h>

#include "e2e/commands_support.h"

namespace mail2ren::e2e {
namespace {

using namespace commands;

TEST(ConvertCommand, EachFolderOfTheSampleGivesTheDialoguesCardFile) {
  auto sample = [](const AlMailDir& dir) { dir.copy_sample(); };
  for (int folder = 0; folder <= 4; ++folder) {
    const std::string n = std::to_string(folder);
    const std::string dialogue = dialogue_card(sample, one_sample_pass(folder, "x"), "x.ren");
    EXPECT_EQ(command_card(sample, {"convert", n, "-o", "x"}, "x.ren"), dialogue) << "folder " << n;
  }
  // By title and by box file name, with the default card file.
  AlMailDir by_title;
  by_title.copy_sample();
  EXPECT_EQ(by_title.run("", in_utf8({"convert", "家族"})).status, 0);
  EXPECT_EQ(by_title.read("tomoko.ren"), dialogue_card(sample, "3\n\nn99\n", "tomoko.ren"));
  EXPECT_EQ(command_card(sample, {"convert", "work.box", "-o", "w.ren"}, "w.ren"),
            dialogue_card(sample, "1\nw\nn99\n", "w.ren"));
}

TEST(ConvertCommand, AllFoldersAndAppendingAreTheDialoguesPassesOneAfterAnother) {
  auto sample = [](const AlMailDir& dir) { dir.copy_sample(); };
  const std::string passes = dialogue_card(sample, "0\nall\nn1\n\nn2\n\nn3\n\nn4\n\n99\n", "all.ren");
  EXPECT_EQ(whole_records(passes), 12u);
  EXPECT_EQ(command_card(sample, {"convert", "--all", "-o", "all"}, "all.ren"), passes);
  EXPECT_EQ(command_card(sample, {"convert", "0", "1", "2", "3", "4", "-o", "all"}, "all.ren"), passes);

  // Folder 2 appended to folder 1's file: the dialogue's Enter in its second pass.
  AlMailDir dir;
  dir.copy_sample();
  ASSERT_EQ(command(dir, {"convert", "1", "-o", "two"}).status, 0);
  ASSERT_EQ(command(dir, {"convert", "-a", "two.ren", "fpr"}).status, 0);
  EXPECT_EQ(dir.read("two.ren"), dialogue_card(sample, "1\ntwo\nn2\n\nn99\n", "two.ren"));
  // Appending to a file that does not exist yet creates it.
  ASSERT_EQ(command(dir, {"convert", "-a", "fresh", "3"}).status, 0);
  EXPECT_EQ(dir.read("fresh.ren"), dialogue_card(sample, "3\nfresh\nn99\n", "fresh.ren"));
}

TEST(ConvertCommand, AGeneratedStoreGivesTheDialoguesBytes) {
  if (std::system("python3 --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "bench/make-mailbox needs python3";
  const std::filesystem::path generator =
      std::filesystem::path(MAIL2REN_SAMPLE_DIR).parent_path().parent_path() / "bench" / "make-mailbox";
  auto generated = [&](const AlMailDir& dir) {
    const std::string run = "python3 '" + generator.string() + "' '" + dir.root().string() + "' --mails 600 --seed 15";
    ASSERT_EQ(std::system(run.c_str()), 0);
  };
  const std::string dialogue = dialogue_card(generated, "1\nout\nn99\n", "out.ren");
  EXPECT_GE(whole_records(dialogue), 600u);
  EXPECT_EQ(command_card(generated, {"convert", "1", "-o", "out"}, "out.ren"), dialogue);
  EXPECT_EQ(command_card(generated, {"convert", "--all", "-o", "out"}, "out.ren"),
            dialogue_card(generated, "0\nout\n1\n\nn99\n", "out.ren"));
}

TEST(ConvertCommand, OneSummaryLinePerFolderAndNoNoiseOnAPipe) {
  AlMailDir dir;
  dir.copy_sample();
  RunResult r = command(dir, {"convert", "3", "4", "2", "-o", "x"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, said("3 <家族> family.box: 2 通を x.ren に書きました\n"
                        "4 <Archive 1997> archive.box: 0 通を x.ren に書きました\n"
                        "2 <fpr> fpr.box: 4 通を x.ren に書きました\n",
                        sjis("3 <家族> family.box: 2 mails written to x.ren\n") +
                            "4 <Archive 1997> archive.box: 0 mails written to x.ren\n"
                            "2 <fpr> fpr.box: 4 mails written to x.ren\n"));
  EXPECT_EQ(r.err, "");
}

TEST(ConvertCommand, TheConversionsNotesGoToStandardErrorAfterTheMailsNumber) {
  AlMailDir dir;
  write_two_folders(dir, {"a", "b"});
  dir.write_mail("a", {"Date: Fri, 4 Sept 1997 12:34:56 XYZ", "Subject: a"}, {"before\x1a" "after"});
  RunResult r = command(dir, {"convert", "inbox"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "\r 1 error month Sept\n          " + sjis("未登録時刻コード日本時扱い:番号") + " 1  XYZ\n" +
                       std::string(20, ' ') + "^z\n")
      << utf8(r.err);
  EXPECT_EQ(r.out, said("1 <inbox> inbox.box: 2 通を tomoko.ren に書きました\n",
                        "1 <inbox> inbox.box: 2 mails written to tomoko.ren\n"));
}

TEST(ConvertCommand, AnExistingCardFileIsKeptAsTheDialogueKeepsIt) {
  AlMailDir dir;
  dir.copy_sample();
  dir.write("tomoko.ren", "yesterday");
  dir.write("out", "not a card file");
  RunResult kept = command(dir, {"convert", "3"});
  ASSERT_EQ(kept.status, 0);
  // The summary tells where yesterday's cards are now.
  EXPECT_EQ(kept.out, said("3 <家族> family.box: 2 通を tomoko.ren に書きました"
                           "（以前の tomoko.ren は tomoko.1.ren として残しました）\n",
                           sjis("3 <家族> family.box: 2 mails written to tomoko.ren") +
                               " (the earlier tomoko.ren kept as tomoko.1.ren)\n"));
  EXPECT_EQ(dir.read("tomoko.1.ren"), "yesterday");
  const std::string first = dir.read("tomoko.ren");
  ASSERT_EQ(command(dir, {"convert", "2"}).status, 0);
  EXPECT_EQ(dir.read("tomoko.1.ren"), "yesterday");
  EXPECT_EQ(dir.read("tomoko.2.ren"), first);
  EXPECT_EQ(whole_records(dir.read("tomoko.ren")), 4u);
  // -o out writes out.ren: the file "out" is not touched.
  ASSERT_EQ(command(dir, {"convert", "3", "-o", "out"}).status, 0);
  EXPECT_EQ(dir.read("out"), "not a card file");
  EXPECT_EQ(dir.read("out.ren"), first);
}

TEST(ConvertCommand, SplitNamesEachCardFileAfterItsBoxFile) {
  AlMailDir dir;
  dir.copy_sample();
  std::string profile = dir.read("mailbox/almail.prf") + "UserBox5=notes\r\n";
  dir.write("mailbox/almail.prf", profile);
  dir.write_box("notes", "Notes", {"33B7CEA9=R"});
  dir.write("work.ren", "older work cards");
  RunResult r = command(dir, {"convert", "--all", "--split"});
  EXPECT_EQ(r.status, 0) << r.err;
  auto sample = [](const AlMailDir& d) { d.copy_sample(); };
  const std::pair<int, std::string> cards[] = {
      {0, "default.ren"}, {1, "work.ren"}, {2, "fpr.ren"}, {3, "family.ren"}};
  for (const auto& [folder, name] : cards) {
    EXPECT_EQ(dir.read(name), dialogue_card(sample, one_sample_pass(folder, "x"), "x.ren")) << name;
    EXPECT_NE(r.out.find(" " + name), std::string::npos) << name;
  }
  // A folder without mail gets no card file of its own.
  EXPECT_FALSE(dir.exists("archive.ren"));
  EXPECT_NE(r.out.find(said("4 <Archive 1997> archive.box: メールはありませんでした\n",
                            "4 <Archive 1997> archive.box: no mail\n")),
            std::string::npos)
      << r.out;
  EXPECT_EQ(whole_records(dir.read("notes.ren")), 1u);
  EXPECT_EQ(dir.read("work.1.ren"), "older work cards");
  // Named folders split as well.
  ASSERT_EQ(command(dir, {"convert", "--split", "fpr"}).status, 0);
  EXPECT_EQ(dir.read("fpr.1.ren"), dir.read("fpr.ren"));
}

// --- convert: failures -------------------------------------------------------

TEST(ConvertCommand, AMissingMessageFileIsNamedWithItsFolderAndBoxLineAndKeepsWholeRecords) {
  AlMailDir dir;
  write_two_folders(dir, {"m1", "m2"}, {"s1", "gone", "s2"});
  std::filesystem::remove(dir.mailbox() / "gone.wml");
  const auto box_before = dir.read("mailbox/second.box");
  RunResult r = command(dir, {"convert", "1", "2", "--purge"});
  EXPECT_EQ(r.status, 1);
  // One line: the folder, the box file and its line, the message file as
  // the platform spells it, the dialogue's error number and message.
  EXPECT_EQ(r.err, "mail2ren: convert: 2 <second> second.box: " + shown_path("mailbox/second.box") + ":5: " +
                       shown_path("mailbox/gone.wml") + said(": エラー[63] ファイルが見つかりません\n", ": error[63] file not found\n"))
      << utf8(r.err);
  // Folder 1 done and purged; folder 2 stopped at its second mail.
  EXPECT_EQ(r.out, said("1 <inbox> inbox.box: 2 通を tomoko.ren に書きました、2 通を削除しました\n",
                        "1 <inbox> inbox.box: 2 mails written to tomoko.ren, 2 deleted\n"));
  const std::string card = dir.read("tomoko.ren");
  EXPECT_EQ(whole_records(card), 3u);
  EXPECT_EQ(card.substr(card.size() - 6), "#E\r\n\r\n");
  EXPECT_NE(card.find("Subject: s1"), std::string::npos);
  EXPECT_EQ(dir.read("mailbox/second.box"), box_before);
  EXPECT_TRUE(dir.exists("mailbox/s1.wml"));
  EXPECT_TRUE(dir.exists("mailbox/s2.wml"));
  EXPECT_EQ(listed(dir, "inbox.box"), std::vector<std::string>{});
  EXPECT_FALSE(dir.exists("mailbox/m1.wml"));
}

TEST(ConvertCommand, ACardFileThatCannotBeCreatedIsReported) {
  AlMailDir dir;
  dir.copy_sample();
  const auto before = snapshot(dir);
  RunResult r = command(dir, {"convert", "1", "-o", "no/such/dir/x"});
  EXPECT_EQ(r.status, 1);
  // The directory that is not there is named.
  // The name as typed, with its slashes.
  EXPECT_EQ(r.err, "mail2ren: convert: 1 <Work> work.box: no/such/dir/x.ren" +
                       said(" （ディレクトリ no/such/dir がありません）: エラー[55] ファイル名かパスが正しくありません\n",
                            " (no directory no/such/dir): error[55] bad file name or path\n"))
      << utf8(r.err);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(snapshot(dir), before);
}

TEST(ConvertCommand, NeverWaitsForStandardInput) {
  if (running_under_runner()) GTEST_SKIP() << "a POSIX FIFO";
  AlMailDir dir;
  dir.copy_sample();
  // Standard input is held open and never written, for longer than the
  // guard lets a run take: a read would wait until the guard kills it.
  RunOptions options = with_args({"convert", "--all", "--purge"});
  options.timeout_seconds = 60;
  options.wrapper = {"sh", "-c", "mkfifo in; (sleep 90 > in 2>/dev/null &); exec \"$0\" \"$@\" < in"};
  RunResult r = dir.run("", options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(whole_records(dir.read("tomoko.ren")), 12u);
}

TEST(ConvertCommand, AStopSignalEndsWithWholeRecords) {
  // Wine ends a Windows program at SIGTERM without telling it; Ctrl-C, its
  // own stop, is tested on a console of its own.
  if (running_under_runner()) GTEST_SKIP() << "a POSIX signal";
  AlMailDir dir;
  std::vector<std::string> names;
  for (int i = 0; i < 5000; ++i) names.push_back("k" + std::to_string(i));
  write_two_folders(dir, names);
  RunOptions options = with_args({"convert", "1"});
  // The signal comes once the first cards are in the file, not after a time
  // that a loaded machine (or wine starting the program) may outlast.
  options.wrapper = {"sh", "-c",
                     "\"$0\" \"$@\" & p=$!; while kill -0 $p 2>/dev/null && [ ! -s tomoko.ren ]; do sleep 0.001; done; "
                     "kill -TERM $p 2>/dev/null; wait $p"};
  RunResult r = dir.run("", options);
  if (r.status == 0) GTEST_SKIP() << "the conversion was done before the signal came";
  EXPECT_EQ(r.status, 128 + SIGTERM);
  const std::string card = dir.read("tomoko.ren");
  EXPECT_TRUE(card.empty() || card.ends_with("#E\r\n\r\n"));
  // Once the pass has begun, one line tells how far it got.
  if (dir.exists("tomoko.ren")) {
    const std::string written = std::to_string(whole_records(card));
    EXPECT_EQ(r.err, said("mail2ren: convert: 停止しました: 1 <inbox> inbox.box の 5000 通のうち " + written +
                              " 通を tomoko.ren に書きました（最後のカードまで完全です）\n",
                          "mail2ren: convert: stopped: " + written +
                              " of the 5000 mails of 1 <inbox> inbox.box written to tomoko.ren (it ends on a whole card)\n"));
  }
  // Nothing deleted: every mail is still listed, with its file.
  EXPECT_EQ(listed(dir, "inbox.box").size(), names.size());
  for (const std::string& n : {names.front(), names.back()}) EXPECT_TRUE(dir.exists("mailbox/" + n + ".wml"));
}

}  // namespace
}  // namespace mail2ren::e2e
