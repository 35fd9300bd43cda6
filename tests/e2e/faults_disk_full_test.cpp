// A card file that meets the file-size limit in the middle of a folder: the
// disk-full report, and the card file ending on its last whole record.

#include <gtest/gtest.h>

#include "e2e/faults_support.h"

namespace mail2ren::e2e {
namespace {

using namespace faults;

TEST(Faults, ACardFileOnAFileSizeLimitFillsUpInTheMiddleOfAFolder) {
  REQUIRE_NATIVE_PROGRAM();
  const World w = make_world(40, 1);
  Tally t("file-size limit on the card file");
  std::mt19937 random(7);
  std::vector<std::size_t> limits{1, 100, w.record_ends[0] - 1, w.record_ends[0], w.card.size() / 2, w.card.size() - 1};
  for (int i = 0; i < scaled(4, 40); ++i)
    limits.push_back(std::uniform_int_distribution<std::size_t>(1, w.card.size() - 1)(random));
  limits.push_back(w.card.size() + 4096);  // room enough: everything succeeds
  for (std::size_t limit : limits) {
    const std::string context = "limit " + std::to_string(limit);
    AlMailDir dir;
    w.lay_out(dir);
    Child child(dir.root(), {program_path()}, [limit] {
      signal(SIGXFSZ, SIG_IGN);
      rlimit r{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
      setrlimit(RLIMIT_FSIZE, &r);
    });
    child.send("1\nout\ny99\nx");
    RunResult r = child.wait(60000);
    State s = check_invariants(dir, w, t, context);
    check_ending(r, s, w, t, context);
    if (limit < w.card.size()) {
      ++t.faults;
      ++t.kinds["disk full while converting"];
      if (reported_error(r.out) != 61) t.violation(context, "no error 61 for the full disk: " + utf8(r.out.substr(r.out.size() > 200 ? r.out.size() - 200 : 0)));
      // Cut back to the end of the last record that fitted whole.
      std::size_t whole = 0;
      for (std::size_t end : w.record_ends)
        if (end <= limit) whole = end;
      if (s.card_size != whole)
        t.violation(context, "the card file holds " + std::to_string(s.card_size) + " bytes, not the " +
                                 std::to_string(whole) + " of its whole records");
      if (!s.box_unchanged || s.message_files_left != w.mails.size()) t.violation(context, "the purge ran after a failed conversion");
    }
  }
  t.finish();
}

TEST(Faults, AFileSizeLimitSetByTheShellGivesTheDiskFullReport) {
  // The limit's signal would kill the program in the middle of a record,
  // with no report; here nothing ignores the signal before the program runs.
  REQUIRE_NATIVE_PROGRAM();
  const World w = make_world(40, 1);
  ASSERT_GT(w.card.size(), 4096u);
  AlMailDir dir;
  w.lay_out(dir);
  RunOptions options;
  options.wrapper = {"sh", "-c", "ulimit -f 4 && exec \"$0\" \"$@\""};  // 2 or 4 KB, by the shell's unit
  RunResult r = dir.run("1\nout\ny99\nx", options);
  EXPECT_EQ(r.status, 1) << utf8(r.out);
  EXPECT_EQ(reported_error(r.out), 61) << utf8(r.out);
  EXPECT_LE(dir.read("out.ren").size(), 4096u);
  EXPECT_EQ(dir.read("mailbox/inbox.box"), w.box);
  for (const Mail& m : w.mails) EXPECT_TRUE(dir.exists("mailbox/" + m.name + ".wml")) << m.name;
}

TEST(Faults, UnderUlimitTheCardFileEndsWithItsLastWholeRecordAndTheReportSaysWhere) {
  REQUIRE_NATIVE_PROGRAM();
  if (!have("bash")) GTEST_SKIP() << "bash is not installed";
  const World w = make_world(40, 3);
  for (std::size_t kib : {std::size_t{1}, w.card.size() / 2048, w.card.size() / 1024}) {
    const std::size_t limit = kib * 1024;
    ASSERT_LT(limit, w.card.size());
    AlMailDir dir;
    w.lay_out(dir);
    RunOptions options;
    // The signal a file-size limit sends is ignored, so the write fails
    // with EFBIG as on a full disk.
    options.wrapper = {"bash", "-c", "trap '' XFSZ; ulimit -f " + std::to_string(kib) + "; exec \"$0\" \"$@\""};
    RunResult r = dir.run("1\nout\ny99\nx", options);
    EXPECT_EQ(r.status, 1) << kib;
    std::size_t whole = 0;
    for (std::size_t end : w.record_ends)
      if (end <= limit) whole = end;
    EXPECT_EQ(dir.read("out.ren"), w.card.substr(0, whole)) << kib;
    // The line of the card file where the limit stopped the writing.
    unsigned line = 1;
    for (std::size_t i = 0; i + 1 < limit; ++i) line += w.card[i] == '\r';
    EXPECT_NE(r.out.find("\nmail2ren [" + std::to_string(line) + sjis("行]:エラー[61]\nディスクがいっぱいです: .\\out.ren\n")),
              std::string::npos)
        << kib << "\n" << utf8(r.out.substr(r.out.size() > 300 ? r.out.size() - 300 : 0));
    EXPECT_EQ(dir.read("mailbox/inbox.box"), w.box) << kib;
    for (const Mail& m : w.mails) EXPECT_TRUE(dir.exists("mailbox/" + m.name + ".wml")) << kib;
  }
}

/// The paths of the AL-Mail directory that the program touches, in both the
/// forms strace can meet them (as opened, and as a descriptor's path).
}  // namespace
}  // namespace mail2ren::e2e
