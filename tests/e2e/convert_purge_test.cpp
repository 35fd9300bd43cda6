// mail2ren convert --purge: every promise of the dialogue's purge.

#include <gtest/gtest.h>

#include "e2e/commands_support.h"

namespace mail2ren::e2e {
namespace {

using namespace commands;

// --- convert --purge -------------------------------------------------------

TEST(ConvertPurge, DeletesTheConvertedMailsAndKeepsTheLinesUpToTheMailList) {
  AlMailDir dir;
  write_two_folders(dir, {"m1", "m2", "m3"}, {"s1"});
  std::string box = dir.read("mailbox/inbox.box");
  box.insert(box.find("[Mails]"), "Sort=Date\r\nUnread=0\r\n");
  dir.write("mailbox/inbox.box", box);
  RunResult r = command(dir, {"convert", "inbox", "--purge", "-o", "out"});
  EXPECT_EQ(r.status, 0) << utf8(r.err);
  EXPECT_EQ(dir.read("mailbox/inbox.box"), crlf_lines({"[Box]", "Title=inbox", "Sort=Date", "Unread=0", "[Mails]"}));
  for (const char* m : {"m1", "m2", "m3"}) EXPECT_FALSE(dir.exists(std::string("mailbox/") + m + ".wml")) << m;
  EXPECT_EQ(whole_records(dir.read("out.ren")), 3u);
  EXPECT_EQ(r.out, said("1 <inbox> inbox.box: 3 通を out.ren に書きました、3 通を削除しました\n",
                        "1 <inbox> inbox.box: 3 mails written to out.ren, 3 deleted\n"));
  // The folder not named is untouched, and nothing of the purge is left.
  EXPECT_EQ(listed(dir, "second.box"), std::vector<std::string>{"s1"});
  EXPECT_TRUE(dir.exists("mailbox/s1.wml"));
  EXPECT_FALSE(dir.exists("mailbox/inbox.box.new"));
}

// A folder large enough that its converted mails wait for the purge on the
// disk, not in memory: every one comes back, and nothing of the wait stays.
TEST(ConvertPurge, AFolderOfThousandsIsPurgedWholeAndLeavesNoFileBehind) {
  AlMailDir dir;
  std::vector<std::string> names;
  for (int i = 0; i < 5000; ++i) names.push_back("t" + std::to_string(i));
  write_two_folders(dir, names, {"s1"});
  // The limit is there to end a run that hangs, not to time one: under wine
  // the 5,000 deletions alone took 50 s on a quiet machine, and a busy disk
  // took them past the usual minute.
  RunOptions options = with_args({"convert", "inbox", "--purge", "-o", "out"});
  options.timeout_seconds = 600;
  RunResult r = dir.run("", options);
  ASSERT_EQ(r.status, 0) << utf8(r.err);
  EXPECT_EQ(whole_records(dir.read("out.ren")), names.size());
  EXPECT_TRUE(listed(dir, "inbox.box").empty());
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.root() / "mailbox"))
    left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"almail.prf", "default.box", "inbox.box", "s1.wml", "second.box"}));
}

TEST(ConvertPurge, WithoutPurgeNothingIsEverDeleted) {
  AlMailDir dir;
  dir.copy_sample();
  const auto before = snapshot(dir);
  ASSERT_EQ(command(dir, {"convert", "--all", "--split"}).status, 0);
  ASSERT_EQ(command(dir, {"convert", "--all", "-o", "x"}).status, 0);
  for (const auto& [name, bytes] : before) EXPECT_EQ(dir.read(name), bytes) << name;
}

TEST(ConvertPurge, AHundredAndOneLinesUpToTheMailListDeleteNothing) {
  AlMailDir dir;
  write_two_folders(dir, {"m1"});
  std::string box = dir.read("mailbox/inbox.box");
  std::string fillers;
  for (int i = 0; i < 98; ++i) fillers += "Filler=1\r\n";
  box.insert(box.find("[Mails]"), fillers);
  dir.write("mailbox/inbox.box", box);
  RunResult r = command(dir, {"convert", "1", "--purge"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(said("エラー[9]", "error[9]")), std::string::npos) << utf8(r.err);
  EXPECT_EQ(dir.read("mailbox/inbox.box"), box);
  EXPECT_TRUE(dir.exists("mailbox/m1.wml"));
  // The cards were written before the purge was refused.
  EXPECT_EQ(whole_records(dir.read("tomoko.ren")), 1u);
}

TEST(ConvertPurge, AMailListedDuringTheConversionStaysListedWithItsFile) {
  AlMailDir dir;
  std::vector<std::string> names;
  for (int i = 0; i < 2000; ++i) names.push_back("k" + std::to_string(i));
  write_two_folders(dir, names);
  std::mt19937 random(151515);
  for (int round = 0; round < 6; ++round) {
    if (round > 0) {
      for (const std::string& n : names) dir.write_mail(n, {"From: a@example.com", "Subject: " + n}, {"body"});
      dir.write_box("inbox.box", "inbox", [&] {
        std::vector<std::string> entries;
        for (const std::string& n : names) entries.push_back(n + "=R");
        return entries;
      }());
      std::filesystem::remove(dir.root() / "out.ren");
    }
    // AL-Mail files a new mail at a random moment while the command works.
    const int delay_ms = std::uniform_int_distribution<int>(0, 60)(random);
    RunOptions options = with_args({"convert", "1", "--purge", "-o", "out"});
    options.wrapper = {"sh", "-c",
                       "\"$0\" \"$@\" & p=$!; sleep " + std::to_string(delay_ms / 1000.0) +
                           "; printf 'Subject: late\\r\\n\\r\\nlate body\\r\\n' > mailbox/late.wml; "
                           "printf 'late=R\\r\\n' >> mailbox/inbox.box; wait $p"};
    RunResult r = dir.run("", options);
    ASSERT_TRUE(r.status == 0 || r.status == 1) << r.status << utf8(r.err);
    const bool converted = dir.read("out.ren").find("late body") != std::string::npos;
    const std::vector<std::string> now = listed(dir, "inbox.box");
    for (const std::string& n : now) ASSERT_TRUE(dir.exists("mailbox/" + n + ".wml")) << "round " << round << ": " << n;
    if (!converted) {
      // Not converted: still listed, with its file.
      EXPECT_NE(std::find(now.begin(), now.end(), "late"), now.end()) << "round " << round;
      EXPECT_TRUE(dir.exists("mailbox/late.wml")) << "round " << round;
    }
    std::filesystem::remove(dir.root() / "mailbox/late.wml");
  }
}

TEST(ConvertPurge, AKillAtAnyMomentLeavesAWholeBoxFileListingOnlyMailsThatExist) {
  constexpr int mails = 1500;
  std::vector<std::string> names;
  for (int i = 0; i < mails; ++i) names.push_back("k" + std::to_string(i));
  std::mt19937 random(20261221);
  for (int round = 0; round < 10; ++round) {
    AlMailDir dir;
    write_two_folders(dir, names, {"s1", "s2"});
    const std::string before = dir.read("mailbox/inbox.box");
    const std::string head = before.substr(0, before.find("[Mails]\r\n") + 9);
    RunOptions options = with_args({"convert", "1", "2", "--purge", "-o", "out"});
    const int delay_ms = std::uniform_int_distribution<int>(5, 120)(random);
    options.wrapper = {"sh", "-c",
                       "\"$0\" \"$@\" & p=$!; sleep " + std::to_string(delay_ms / 1000.0) +
                           "; kill -9 $p 2>/dev/null; wait $p; exit 0"};
    dir.run("", options);
    const std::string box = dir.read("mailbox/inbox.box");
    ASSERT_TRUE(box == before || box.rfind(head, 0) == 0) << "round " << round;
    for (const char* folder : {"inbox.box", "second.box"})
      for (const std::string& n : listed(dir, folder))
        ASSERT_TRUE(dir.exists("mailbox/" + n + ".wml")) << "round " << round << ": " << n;
    // What was listed and is no longer listed had been converted.
    const std::string card = dir.read("out.ren");
    ASSERT_TRUE(box == before || whole_records(card) >= static_cast<std::size_t>(mails)) << "round " << round;
  }
}

}  // namespace
}  // namespace mail2ren::e2e
