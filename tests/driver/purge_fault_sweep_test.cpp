// A small conversion and purge on the in-memory file system, with its 1st,
// 2nd, 3rd ... file-system call failing in turn until no call is left to
// fail. After each run: the box file is the old one or the purged one, every
// mail it lists has its message file, no mail that was not converted is
// deleted, the card file holds whole records, and nothing is left behind. A
// second run without failures then purges the folder from whatever the
// first one left.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "driver/main_loop.h"
#include "support/memory_file_system.h"
#include "support/purge_fixture.h"
#include "support/scripted_terminal.h"
#include "support/sjis.h"
#include "text/failure.h"

namespace mail2ren {
namespace {

using testing::Call;
using testing::MemoryFileSystem;
using testing::ScriptedTerminal;

const std::string head = testing::inbox_head;
// m2's line holds a lone LF, so it may list x9 too: it stays, and both files.
const std::string entries = "m1=R\r\nm2=C\nx9=R\r\nm3=R\r\n";
const std::string late_entry = "late=R\r\n";
const std::vector<std::string> converted_mails{"m1", "m2", "m3"};
const std::vector<std::string> other_mails{"x9", "late"};

/// The folder, and AL-Mail filing a new mail when the purge starts.
void lay_out(MemoryFileSystem& fs) {
  testing::lay_out_inbox(fs, entries);
  for (const std::string m : {"m1", "m2", "m3", "x9"})
    fs.write("mailbox/" + m + ".wml", "Subject: " + m + "\r\nDate: Fri, 4 Jul 1997 12:34:56 +0900\r\n\r\nbody of " + m + "\r\n");
  fs.before_call = [&fs](Call kind, const SjisString&) {
    if (kind != Call::linked_file || fs.has("mailbox/late.wml")) return;
    fs.write("mailbox/late.wml", "Subject: late\r\n\r\nbody\r\n");
    fs.append("mailbox/inbox.box", late_entry);
  };
}

int run(MemoryFileSystem& fs, const std::string& input, std::string& out) {
  ScriptedTerminal terminal(input);
  int status = main_loop(terminal, fs);
  out = terminal.output();
  return status;
}

/// The message names a box file lists, as a mail client reading it would
/// see them (a lone LF or a lone CR may separate two entries).
std::set<std::string> listed(const std::string& box) {
  std::set<std::string> names;
  const std::size_t start = box.find("[Mails]\r\n");
  if (start == std::string::npos) return names;
  std::string entry;
  for (std::size_t i = start + 9; i <= box.size(); ++i) {
    if (i == box.size() || box[i] == '\r' || box[i] == '\n') {
      if (!entry.empty()) names.insert(entry.substr(0, entry.find('=')));
      entry.clear();
    } else {
      entry += box[i];
    }
  }
  return names;
}

/// The ends of the card file's records.
std::vector<std::size_t> record_ends(const std::string& card) {
  std::vector<std::size_t> ends{0};
  for (std::size_t p = 0; (p = card.find("\r\n#E\r\n\r\n", p)) != std::string::npos;) ends.push_back(p += 8);
  return ends;
}

TEST(PurgeFaultSweep, EveryFileSystemCallFailingInTurnLosesNoMail) {
  // The run without failures.
  MemoryFileSystem clean;
  lay_out(clean);
  std::string out;
  ASSERT_EQ(run(clean, "1\nout\ny99\n", out), 0) << out;
  const std::string card = *clean.read("out.ren");
  const std::string purged = *clean.read("mailbox/inbox.box");
  ASSERT_EQ(purged, head + "m2=C\nx9=R\r\n" + late_entry);
  const std::vector<std::size_t> ends = record_ends(card);
  ASSERT_EQ(ends.size(), converted_mails.size() + 1);
  const int clean_calls = clean.calls();

  int faults = 0;
  for (int number : {error::device_failure, error::disk_full, error::access_denied}) {
    for (int n = 1;; ++n) {
      const std::string context = "call " + std::to_string(n) + " failing with " + std::to_string(number);
      MemoryFileSystem fs;
      lay_out(fs);
      fs.fail_call(n, number);
      const int status = run(fs, "1\nout\ny99\nx", out);
      if (fs.calls() < n) {
        // No call was left to fail: the whole run went through.
        EXPECT_EQ(status, 0) << context;
        EXPECT_GE(n, clean_calls) << context;
        break;
      }
      ++faults;
      fs.clear_failures();

      // How the run ended: everything done, or the error report (before
      // the first card file, the catalogue's instruction instead).
      if (status == 0) {
        EXPECT_EQ(fs.read("mailbox/inbox.box"), purged) << context;
      } else {
        EXPECT_EQ(status, 1) << context;
        EXPECT_TRUE(out.find(testing::sjis("エラー[")) != std::string::npos ||
                    out.find(testing::sjis("このプログラムを置いてから使ってください")) != std::string::npos)
            << context << "\n" << out;
      }

      // The box file: the old one (AL-Mail's new entry perhaps added), or
      // the purged one.
      const std::string box = fs.read("mailbox/inbox.box").value_or("<none>");
      EXPECT_TRUE(box == head + entries || box == head + entries + late_entry || box == purged)
          << context << ": " << box;
      for (const std::string& name : listed(box))
        EXPECT_TRUE(fs.has("mailbox/" + name + ".wml")) << context << ": " << name << " is listed without its file";

      // The card file: whole records of the folder, in order.
      const std::optional<std::string> cards = fs.read("out.ren");
      std::size_t whole = 0;
      if (cards) {
        EXPECT_EQ(card.compare(0, cards->size(), *cards), 0) << context;
        while (whole + 1 < ends.size() && ends[whole + 1] <= cards->size()) ++whole;
        EXPECT_EQ(ends[whole], cards->size()) << context << ": a record cut short";
      }
      // A mail's file is gone only once its record is whole; the others'
      // files are never touched.
      for (std::size_t k = 0; k < converted_mails.size(); ++k) {
        if (!fs.has("mailbox/" + converted_mails[k] + ".wml")) {
          EXPECT_LT(k, whole) << context << ": " << converted_mails[k];
        }
      }
      const bool late_listed = box.find(late_entry) != std::string::npos;
      EXPECT_TRUE(fs.has("mailbox/x9.wml")) << context;
      EXPECT_EQ(fs.has("mailbox/late.wml"), late_listed) << context;

      // Nothing left behind.
      std::set<std::string> allowed{"mailbox/almail.prf", "mailbox/default.box", "mailbox/inbox.box", "out.ren"};
      for (const std::string m : {"m1", "m2", "m3", "x9", "late"}) allowed.insert("mailbox/" + m + ".wml");
      // But the journal of a purge whose new box file may be in place: the
      // next purge finishes it.
      const std::string journal = "mailbox/inbox.box.mail2ren-journal";
      if (fs.has(journal)) {
        EXPECT_TRUE(fs.read(journal)->ends_with("\r\nend\r\n")) << context << ": " << *fs.read(journal);
        allowed.insert(journal);
        // and a converted mail's file it names, moved aside to be deleted.
        for (const std::string& m : converted_mails)
          if (fs.read(journal)->find(" " + m + "\r\n") != std::string::npos)
            allowed.insert("mailbox/" + m + ".wml.mail2ren-deleting");
      }
      for (const std::string& name : fs.file_names()) EXPECT_TRUE(allowed.count(name)) << context << ": " << name;

      // The next run purges what is left; a late mail listed by now is
      // converted and purged with the others.
      ASSERT_EQ(run(fs, "1\nagain\ny99\n", out), 0) << context << "\n" << out;
      EXPECT_EQ(fs.read("mailbox/inbox.box"), late_listed ? head + "m2=C\nx9=R\r\n" : purged) << context;
      // A file that a failure in the middle of the deletions left behind is
      // no longer listed, and its record was whole.
      for (const std::string m : {"m1", "m3"})
        EXPECT_TRUE(!fs.has("mailbox/" + m + ".wml") || (box == purged && whole == converted_mails.size()))
            << context << ": " << m;
      for (const std::string m : {"m2", "x9"}) EXPECT_TRUE(fs.has("mailbox/" + m + ".wml")) << context;
      EXPECT_NE(fs.has("mailbox/late.wml"), late_listed) << context;
      for (const std::string& name : fs.file_names())
        EXPECT_EQ(name.find(".mail2ren-"), std::string::npos) << context << ": " << name;
    }
  }
  // Every call of the run was failed once with each error.
  EXPECT_GE(faults, 3 * (clean_calls - 1));
  RecordProperty("faults", faults);
}

}  // namespace
}  // namespace mail2ren
