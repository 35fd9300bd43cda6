// check names each mail whose card the conversion would write otherwise than
// its header reads, and each file whose lines end in LF only, and goes on.

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace mail2ren::e2e {
namespace {

/// The sample's message file `name` with its header line `from` replaced.
void replace_line(const AlMailDir& dir, const std::string& name, const std::string& from, const std::string& to) {
  // Replaces the first occurrence of `from` and writes the whole file back. The text may be any
  // part of a line, and `to` may differ in length.
  std::string bytes = dir.read("mailbox/" + name);
  const std::size_t at = bytes.find(from);
  // A sample that no longer holds the text fails here rather than leaving the mail unedited.
  // ASSERT returns from this helper alone, so the calling test runs on with the failure recorded.
  ASSERT_NE(at, std::string::npos) << name;
  bytes.replace(at, from.size(), to);
  dir.write("mailbox/" + name, bytes);
}

std::string path(std::string name) {
  if (running_under_runner()) std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

TEST(CheckWarnings, EachDoubtfulDateAndEachTextModeCopyIsToldWithWhatTheCardWillShow) {
  AlMailDir dir;
  dir.copy_sample();
  // Without the weekday the card is expected to show 1997/06/01, not 30 June, which is why the
  // message quotes the card's date beside the cause.
  replace_line(dir, "33B7CEA9.wml", "Date: Mon, 30 Jun 1997", "Date: 30 Jun 1997");
  // A four-letter month name is not known: the month becomes 00, while day 03 and the time are
  // kept.
  replace_line(dir, "33BB6B51.wml", "3 Jul 1997", "3 Sept 1997");
  // An unknown zone is taken as Japan time, so 12:34:56 reaches the card unshifted.
  replace_line(dir, "33BD3449.wml", "12:34:56 EST", "12:34:56 EEST");
  // A time without colons makes the Date unreadable; the card then shows 0905 where the time
  // belongs.
  replace_line(dir, "33C032B5.wml", "09:05:00", "9h05");
  std::string lf_only = dir.read("mailbox/33C4E07B.wml");
  // Takes out each CR, so no line keeps its CR LF. This gives one line about the whole file,
  // unlike a single stray LF, which is reported with its line number.
  lf_only.erase(std::remove(lf_only.begin(), lf_only.end(), '\r'), lf_only.end());
  dir.write("mailbox/33C4E07B.wml", lf_only);

  RunOptions options = with_args({"check"});
  options.env["LC_ALL"] = "C.UTF-8";
  const RunResult r = dir.run("", options);
  // A doubtful date counts as a problem like a missing file does: status 1, with the findings on
  // standard output and nothing on standard error.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  const std::string out = running_under_runner() ? utf8(r.out) : r.out;
  // The five edited mails fall in three folders, 2 + 2 + 1, and the two folders after them are
  // still checked and summed up.
  EXPECT_EQ(out,
            "0 <受信箱> default.box:7: 33B7CEA9=R: " + path("mailbox/33B7CEA9.wml") +
                ": Date に曜日がありません: カードの日付は 1997/06/01 00:20:00\n"
                "0 <受信箱> default.box:8: 33BB6B51=CR: " + path("mailbox/33BB6B51.wml") +
                ": Date の月名 Sept を知りません: カードの日付は 1997/00/03 18:05:12\n"
                "0 <受信箱> default.box: 3 通、問題 2 件\n"
                // The whole zone, where the conversion's own notice shows three bytes.
                "1 <Work> work.box:7: 33BD3449=R: " + path("mailbox/33BD3449.wml") +
                ": Date の時間帯 EEST を知りません(日本時として扱います): カードの日付は 1997/07/04 12:34:56\n"
                "1 <Work> work.box:8: 33C032B5=CR: " + path("mailbox/33C032B5.wml") +
                ": Date を読めません: カードの日付は 1997/07/07 0905\n"
                "1 <Work> work.box: 3 通、問題 2 件\n"
                "2 <fpr> fpr.box:8: 33C4E07B=R: " + path("mailbox/33C4E07B.wml") +
                ": 行の終わりが CR LF でなく LF です: テキストモードでコピーしましたか?\n"
                "2 <fpr> fpr.box: 4 通、問題 1 件\n"
                "3 <家族> family.box: 2 通、問題なし\n"
                "4 <Archive 1997> archive.box: 0 通、問題なし\n");

  // Where the console shows no Japanese, the same in English.
  if (running_under_runner()) return;  // the Windows build speaks Japanese there
  const RunResult english = dir.run("", with_args({"check"}));
  EXPECT_EQ(english.status, 1);
  // The paths are written with "/" here because the Windows build has already returned. The sjis
  // call is for the folder titles, which stay Japanese inside the English lines.
  EXPECT_EQ(english.out,
            sjis("0 <受信箱> default.box:7: 33B7CEA9=R: mailbox/33B7CEA9.wml"
                 ": the Date has no weekday: the card's date is 1997/06/01 00:20:00\n"
                 "0 <受信箱> default.box:8: 33BB6B51=CR: mailbox/33BB6B51.wml"
                 ": the Date's month name Sept is unknown: the card's date is 1997/00/03 18:05:12\n"
                 "0 <受信箱> default.box: 3 mails, 2 problems\n"
                 "1 <Work> work.box:7: 33BD3449=R: mailbox/33BD3449.wml"
                 ": the Date's zone EEST is unknown (taken as Japan time): the card's date is 1997/07/04 12:34:56\n"
                 "1 <Work> work.box:8: 33C032B5=CR: mailbox/33C032B5.wml"
                 ": the Date cannot be read: the card's date is 1997/07/07 0905\n"
                 "1 <Work> work.box: 3 mails, 2 problems\n"
                 "2 <fpr> fpr.box:8: 33C4E07B=R: mailbox/33C4E07B.wml"
                 ": lines end in LF, not CR LF: copied in text mode?\n"
                 "2 <fpr> fpr.box: 4 mails, 1 problem\n"
                 "3 <家族> family.box: 2 mails, no problems\n"
                 "4 <Archive 1997> archive.box: 0 mails, no problems\n"));
}

}  // namespace
}  // namespace mail2ren::e2e
