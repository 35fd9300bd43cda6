// mail2ren convert --dry-run: every mail read and converted as it would be,
// the same summary lines, and nothing written, kept aside or deleted.

#include <gtest/gtest.h>

#include "e2e/commands_support.h"

namespace mail2ren::e2e {
namespace {

using namespace commands;

// Each test takes a snapshot of the directory just before a dry run and compares it afterwards, so
// a created, changed or removed file shows up. The first test also runs the same arguments for
// real in a second directory and requires identical standard output.
TEST(ConvertDryRun, PrintsTheSummaryOfTheRealRunAndTouchesNothing) {
  const std::vector<std::vector<std::string>> forms = {
      {"convert", "--all"}, {"convert", "--all", "--split"}, {"convert", "1", "3", "-a", "old"}};
  for (const std::vector<std::string>& form : forms) {
    AlMailDir real;
    real.copy_sample();
    const RunResult done = command(real, form);
    ASSERT_EQ(done.status, 0) << form.back() << done.err;

    AlMailDir dir;
    dir.copy_sample();
    // This file is in the snapshot, so a dry run of the form with `-a old` that wrote to an
    // existing old.ren would be caught.
    dir.write("old.ren", "yesterday's cards\r\n");
    const auto before = snapshot(dir);
    std::vector<std::string> dry = form;
    dry.push_back("--dry-run");
    const RunResult r = command(dir, dry);
    EXPECT_EQ(r.status, 0) << form.back() << r.err;
    EXPECT_EQ(r.out, done.out) << form.back();
    EXPECT_EQ(snapshot(dir), before) << form.back();
  }
}

TEST(ConvertDryRun, WithPurgeItTellsWhatThePurgeWouldDeleteAndDeletesNothing) {
  AlMailDir dir;
  dir.copy_sample();
  dir.write("tomoko.ren", "yesterday's cards\r\n");
  const auto before = snapshot(dir);
  const RunResult r = command(dir, {"convert", "1", "3", "--purge", "--dry-run"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The text is spelled out here because it differs from a real purge: the deletions are "would be
  // deleted", not "deleted".
  EXPECT_EQ(r.out, said("1 <Work> work.box: 3 通を tomoko.ren に書きました、3 通を削除します\n"
                        "3 <家族> family.box: 2 通を tomoko.ren に書きました、2 通を削除します\n",
                        "1 <Work> work.box: 3 mails written to tomoko.ren, 3 would be deleted\n" +
                            sjis("3 <家族> family.box: 2 mails written to tomoko.ren, 2 would be deleted\n")));
  EXPECT_EQ(snapshot(dir), before);
}

TEST(ConvertDryRun, AMailThatStopsTheConversionStopsTheDryRunToo) {
  AlMailDir dir;
  dir.copy_sample();
  // The box file still lists this mail. Removing its file before the snapshot keeps the removal
  // itself from counting as a change.
  std::filesystem::remove(dir.mailbox() / "33C032B5.wml");
  const auto before = snapshot(dir);
  const RunResult r = command(dir, {"convert", "1", "--dry-run"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(said("エラー[63]", "error[63]")), std::string::npos) << r.err;
  EXPECT_EQ(snapshot(dir), before);
}

}  // namespace
}  // namespace mail2ren::e2e
