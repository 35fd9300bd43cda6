// A conversion and purge on the in-memory file system with a power cut
// imagined at every one of its file-system calls: whatever the disk keeps of
// what was not synced yet (the names of a directory since its last sync, the
// bytes of a file since its last sync, in any combination), the box file is
// the old one or the purged one, every mail it lists has its file, and every
// mail whose file is gone has its whole record in the card file. A sync left
// out anywhere on the way to a deletion shows here.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "driver/main_loop.h"
#include "support/memory_file_system.h"
#include "support/purge_fixture.h"
#include "support/scripted_terminal.h"

namespace mail2ren {
namespace {

using testing::Call;
using testing::MemoryFileSystem;
using testing::ScriptedTerminal;

const std::string head = testing::inbox_head;
const std::string entries = "m1=R\r\nm2=R\r\nm3=R\r\n";
const std::vector<std::string> mails{"m1", "m2", "m3"};

/// The record of a mail in the card file of the clean run.
std::string record_of(const std::string& cards, const std::string& name) {
  const std::size_t subject = cards.find("Subject: " + name + "\r\n");
  if (subject == std::string::npos) return "";
  const std::size_t start = cards.rfind("#S\r\n", subject);
  const std::size_t end = cards.find("#E\r\n", subject);
  return cards.substr(start, end + 4 - start);
}

TEST(PurgePowerCut, AtEveryCallWhatTheDiskKeepsLosesNoMail) {
  MemoryFileSystem clean;
  testing::lay_out_inbox(clean, entries);
  testing::write_mails(clean, mails);
  {
    ScriptedTerminal terminal("1\nout\ny99\n");
    ASSERT_EQ(main_loop(terminal, clean), 0) << terminal.output();
  }
  const std::string cards = *clean.read("out.ren");
  std::vector<std::string> records;
  for (const std::string& m : mails) {
    records.push_back(record_of(cards, m));
    ASSERT_FALSE(records.back().empty()) << m;
  }

  MemoryFileSystem fs;
  testing::lay_out_inbox(fs, entries);
  testing::write_mails(fs, mails);
  int cuts = 0;
  int deletions_seen = 0;
  fs.before_call = [&](Call kind, const SjisString& name) {
    const std::string context = "before call " + std::to_string(fs.calls() + 1) + " (" +
                                std::to_string(static_cast<int>(kind)) + " " + name + ")";
    for (const std::set<std::string>& lost : std::vector<std::set<std::string>>{{}, {""}, {"mailbox"}, {"", "mailbox"}}) {
      for (bool data_lost : {false, true}) {
        const std::unique_ptr<MemoryFileSystem> cut = fs.after_power_cut(lost, data_lost);
        ++cuts;
        const std::string where = context + " names lost in " + std::to_string(lost.size()) + " " +
                                  std::to_string(lost.contains("")) + ", data lost " + std::to_string(data_lost);
        const std::string box = cut->read("mailbox/inbox.box").value_or("<none>");
        ASSERT_TRUE(box == head + entries || box == head) << where << ": " << box;
        const std::string kept_cards = cut->read("out.ren").value_or("");
        // Once the box file no longer lists them, the journal names every
        // converted mail's file still there, for the next purge to finish.
        const std::string journal = cut->read("mailbox/inbox.box.mail2ren-journal").value_or("");
        for (std::size_t k = 0; k < mails.size(); ++k) {
          const bool file = cut->has("mailbox/" + mails[k] + ".wml") ||
                            cut->has("mailbox/" + mails[k] + ".wml.mail2ren-deleting");
          if (box == head + entries) {
            EXPECT_TRUE(file) << where << ": " << mails[k] << " listed without its file";
          }
          if (box == head && file) {
            EXPECT_NE(journal.find(" " + mails[k] + "\r\n"), std::string::npos)
                << where << ": " << mails[k] << " is listed nowhere and no journal names it";
          }
          if (!file) {
            ++deletions_seen;
            EXPECT_NE(kept_cards.find(records[k]), std::string::npos) << where << ": " << mails[k] << " without its card";
          }
        }
      }
    }
  };
  ScriptedTerminal terminal("1\nout\ny99\n");
  ASSERT_EQ(main_loop(terminal, fs), 0) << terminal.output();
  fs.before_call = nullptr;
  EXPECT_EQ(fs.read("mailbox/inbox.box"), head);
  EXPECT_GT(deletions_seen, 0);
  RecordProperty("power cuts", cuts);
}

}  // namespace
}  // namespace mail2ren
