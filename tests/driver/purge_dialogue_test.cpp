// The purge as the dialogue runs it, on an in-memory AL-Mail directory: the
// card file reaches the disk before any mail goes, a failure of that ends the
// purge with the error report, and what happens to the folder's files while
// the question waits.

#include <gtest/gtest.h>

#include <string>
#include <utility>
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
using testing::sjis;

const std::string head = testing::inbox_head;

/// Folder 1, "inbox", listing m1 and m2.
void lay_out(MemoryFileSystem& fs) {
  testing::lay_out_inbox(fs, "m1=R\r\nm2=C\r\n");
  testing::write_mails(fs, {"m1", "m2"});
}

struct DialogueRun {
  int status;
  std::string out;
};

DialogueRun run(MemoryFileSystem& fs, const std::string& input) {
  ScriptedTerminal terminal(input);
  int status = main_loop(terminal, fs);
  return {status, terminal.output()};
}

TEST(PurgeDialogue, TheCardFileAndItsNameReachTheDiskBeforeTheBoxFileIsReplaced) {
  MemoryFileSystem fs;
  lay_out(fs);
  std::vector<std::pair<Call, std::string>> calls;
  fs.before_call = [&](Call kind, const SjisString& name) { calls.emplace_back(kind, name); };
  DialogueRun r = run(fs, "1\n\ny99\n");
  ASSERT_EQ(r.status, 0) << r.out;
  auto first = [&](Call kind, const std::string& name) {
    for (std::size_t i = 0; i < calls.size(); ++i)
      if (calls[i].first == kind && calls[i].second.ends_with(name)) return i;
    return calls.size();
  };
  const std::size_t replaced = first(Call::replace, "inbox.box");
  ASSERT_LT(replaced, calls.size());
  EXPECT_LT(first(Call::sync, "tomoko.ren"), replaced);
  EXPECT_LT(first(Call::sync_directory, "tomoko.ren"), replaced);
  EXPECT_TRUE(fs.synced("tomoko.ren"));
  EXPECT_TRUE(fs.synced("mailbox/inbox.box"));
  EXPECT_EQ(fs.read("mailbox/inbox.box"), head);
  EXPECT_FALSE(fs.has("mailbox/m1.wml"));
}

TEST(PurgeDialogue, NoWaitForTheDiskWithoutAPurge) {
  MemoryFileSystem fs;
  lay_out(fs);
  fs.fail_every(Call::sync, error::device_failure);
  fs.fail_every(Call::sync_directory, error::device_failure);
  EXPECT_EQ(run(fs, "1\n\nn99\n").status, 0);
  EXPECT_EQ(run(fs, "1\nout\ne").status, 0);
}

TEST(PurgeDialogue, ACardFileThatCannotBeSyncedEndsThePurgeBeforeAnythingChanges) {
  for (Call call : {Call::sync, Call::sync_directory}) {
    MemoryFileSystem fs;
    lay_out(fs);
    fs.fail_every(call, error::device_failure);
    DialogueRun r = run(fs, "1\n\ny99\nx");
    EXPECT_EQ(r.status, 1) << static_cast<int>(call);
    EXPECT_NE(r.out.find(sjis("エラー[53]")), std::string::npos) << r.out;
    EXPECT_EQ(fs.read("mailbox/inbox.box"), head + "m1=R\r\nm2=C\r\n");
    EXPECT_TRUE(fs.has("mailbox/m1.wml") && fs.has("mailbox/m2.wml"));
    // The records stay, as after any failure.
    EXPECT_NE(fs.read("tomoko.ren")->find("Subject: m2"), std::string::npos);
  }
}

TEST(PurgeDialogue, AMessageFileChangedWhileTheQuestionWaitsStaysListedWithItsFile) {
  MemoryFileSystem fs;
  lay_out(fs);
  bool changed = false;
  fs.before_call = [&](Call kind, const SjisString&) {
    // The purge's first call comes after the answer.
    if (kind == Call::linked_file && !changed) {
      changed = true;
      fs.append("mailbox/m2.wml", "a line AL-Mail added\r\n");
    }
  };
  DialogueRun r = run(fs, "1\n\ny99\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(fs.read("mailbox/inbox.box"), head + "m2=C\r\n");
  EXPECT_FALSE(fs.has("mailbox/m1.wml"));
  EXPECT_TRUE(fs.has("mailbox/m2.wml"));
}

TEST(PurgeDialogue, APipeOrADirectoryAmongTheMessageFilesEndsTheConversionNamingIt) {
  for (bool pipe : {true, false}) {
    MemoryFileSystem fs;
    lay_out(fs);
    fs.remove(".\\mailbox\\m2.wml");
    if (pipe)
      fs.add_special("mailbox/m2.wml", testing::NodeKind::pipe);
    else
      fs.add_directory("mailbox/m2.wml");
    DialogueRun r = run(fs, "1\n\ny99\nx");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(sjis("エラー[75]")), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(not_a_regular_file_detail(".\\mailbox\\m2.wml")), std::string::npos)
        << r.out;
    EXPECT_EQ(fs.read("mailbox/inbox.box"), head + "m1=R\r\nm2=C\r\n");
    EXPECT_TRUE(fs.has("mailbox/m1.wml"));
  }
}

TEST(PurgeDialogue, ACardFileMadeByAnEarlierPassHasItsNameSyncedBeforeTheBoxFileIsReplaced) {
  // The first pass is answered n, so its new card file's name was never
  // synced; the second appends to it and purges.
  MemoryFileSystem fs;
  lay_out(fs);
  std::vector<Call> calls;
  bool second_pass = false;
  fs.before_call = [&](Call kind, const SjisString& name) {
    if (kind == Call::open_for_appending && name.ends_with("tomoko.ren")) second_pass = true;
    if (second_pass && (kind == Call::replace || (kind == Call::sync_directory && name.ends_with("tomoko.ren"))))
      calls.push_back(kind);
  };
  DialogueRun r = run(fs, "1\n\nn1\n\ny99\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(calls, (std::vector<Call>{Call::sync_directory, Call::replace}));
  EXPECT_FALSE(fs.has("mailbox/m1.wml"));
}

TEST(PurgeDialogue, ACardFileThatNoLongerHoldsTheCardsWrittenDeletesNothing) {
  struct Case {
    std::string what;
    void (*after_sync)(MemoryFileSystem&);
  };
  const Case cases[] = {
      {"shortened", [](MemoryFileSystem& fs) { fs.rewrite("tomoko.ren", fs.read("tomoko.ren")->substr(0, 20)); }},
      {"a byte changed",
       [](MemoryFileSystem& fs) {
         std::string cards = *fs.read("tomoko.ren");
         cards[cards.size() / 2] ^= 1;
         fs.rewrite("tomoko.ren", cards);
       }},
      {"another file put in its place", [](MemoryFileSystem& fs) { fs.write("tomoko.ren", "other cards\r\n"); }},
      {"unreadable", [](MemoryFileSystem& fs) { fs.fail_every(Call::read_at, error::device_failure); }},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    lay_out(fs);
    bool done = false;
    fs.before_call = [&](Call kind, const SjisString& name) {
      // Once the card file and its name are on the disk.
      if (kind == Call::sync_directory && name.ends_with("tomoko.ren") && !done) {
        done = true;
        c.after_sync(fs);
      }
    };
    DialogueRun r = run(fs, "1\n\ny99\nx");
    fs.clear_failures();
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_NE(r.out.find(sjis("エラー[75]")), std::string::npos) << c.what << r.out;
    EXPECT_NE(r.out.find(cards_not_kept_detail("tomoko.ren")), std::string::npos) << c.what << r.out;
    EXPECT_EQ(fs.read("mailbox/inbox.box"), head + "m1=R\r\nm2=C\r\n") << c.what;
    EXPECT_TRUE(fs.has("mailbox/m1.wml") && fs.has("mailbox/m2.wml")) << c.what;
  }
}

}  // namespace
}  // namespace mail2ren
