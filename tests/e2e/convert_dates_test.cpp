// mail2ren convert --before DATE and --from DATE: only the mails whose Japan
// date, as their card shows it, is in the range are converted, and only
// those are purged; a mail without a readable date is left out and counted.

#include <gtest/gtest.h>

#include "e2e/commands_support.h"

namespace mail2ren::e2e {
namespace {

using namespace commands;

/// Folder 1 "inbox": m1 of 1 July in Japan (30 June where it was sent), m2
/// of 30 June, m3 without a date, m4 of 10 July.
void write_dated_folder(const AlMailDir& dir) {
  dir.write_profile({"inbox.box"});
  dir.write_box("default.box", "Default", {});
  dir.write_box("inbox.box", "inbox", {"m1=R", "m2=R", "m3=R", "m4=R"});
  dir.write_mail("m1", {"Subject: m1", "Date: Mon, 30 Jun 1997 10:20:00 -0500"}, {"one"});
  dir.write_mail("m2", {"Subject: m2", "Date: Mon, 30 Jun 1997 23:00:00 +0900"}, {"two"});
  dir.write_mail("m3", {"Subject: m3"}, {"three"});
  dir.write_mail("m4", {"Subject: m4", "Date: Thu, 10 Jul 1997 22:15:30 +0900"}, {"four"});
}

TEST(ConvertDates, OnlyTheMailsOfTheRangeBecomeCardsAndOnlyTheyArePurged) {
  struct Case {
    std::vector<std::string> range;
    std::vector<std::string> converted;
  };
  const Case cases[] = {
      {{"--before", "1997-07-01"}, {"m2"}},
      {{"--from", "1997-07-01"}, {"m1", "m4"}},
      {{"--from", "1997-07-01", "--before", "1997-07-10"}, {"m1"}},
      {{"--before", "1997-07-11", "--from", "1997-06-30"}, {"m1", "m2", "m4"}},
  };
  const std::vector<std::string> all = {"m1", "m2", "m3", "m4"};
  for (const Case& c : cases) {
    AlMailDir dir;
    write_dated_folder(dir);
    std::vector<std::string> args = {"convert", "1", "--purge"};
    args.insert(args.end(), c.range.begin(), c.range.end());
    const RunResult r = command(dir, args);
    const std::string what = c.range[0] + " " + c.range[1];
    EXPECT_EQ(r.status, 0) << what << r.err;
    const std::string n = std::to_string(c.converted.size());
    EXPECT_EQ(r.out, said("1 <inbox> inbox.box: " + n + " 通を tomoko.ren に書きました（日付の読めない 1 通は変換していません）、" +
                              n + " 通を削除しました\n",
                          "1 <inbox> inbox.box: " + n +
                              " mails written to tomoko.ren (1 without a readable date not converted), " + n +
                              " deleted\n"))
        << what;
    const std::string card = dir.read("tomoko.ren");
    EXPECT_EQ(whole_records(card), c.converted.size()) << what;
    std::vector<std::string> kept;
    for (const std::string& m : all) {
      const bool converted = std::find(c.converted.begin(), c.converted.end(), m) != c.converted.end();
      EXPECT_EQ(card.find("Subject: " + m) != std::string::npos, converted) << what << " " << m;
      EXPECT_EQ(dir.exists("mailbox/" + m + ".wml"), !converted) << what << " " << m;
      if (!converted) kept.push_back(m);
    }
    EXPECT_EQ(listed(dir, "inbox.box"), kept) << what;
  }
}

TEST(ConvertDates, ABadDateIsAUsageErrorBeforeAnythingIsWritten) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--before", "1997-7-1"}, "mail2ren: convert: '1997-7-1' is not a date of --before (YYYY-MM-DD)"},
      {{"--from", "1997-02-29"}, "mail2ren: convert: '1997-02-29' is not a date of --from (YYYY-MM-DD)"},
      {{"--from", "1997/07/01"}, "mail2ren: convert: '1997/07/01' is not a date of --from (YYYY-MM-DD)"},
      {{"--before"}, "mail2ren: convert: --before needs a date (YYYY-MM-DD)"},
      {{"--from", "1997-07-10", "--before", "1997-07-10"},
       "mail2ren: convert: --before must name a day after --from: no mail is of both"},
  };
  for (const auto& [range, error] : cases) {
    AlMailDir dir;
    write_dated_folder(dir);
    const auto before = snapshot(dir);
    std::vector<std::string> args = {"convert", "1", "--purge"};
    args.insert(args.end(), range.begin(), range.end());
    const RunResult r = command(dir, args);
    EXPECT_EQ(r.status, 2) << error;
    // The Windows build says it in Japanese, on every console.
    if (!running_under_runner()) {
      EXPECT_EQ(r.err.substr(0, r.err.find('\n')), error);
    }
    EXPECT_EQ(snapshot(dir), before) << error;
  }
}

}  // namespace
}  // namespace mail2ren::e2e
