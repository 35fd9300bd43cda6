// The purge's rules on an in-memory mailbox: which lines go and which bytes
// stay, which message files go, and what the purge refuses, waits for and
// carries over while other programs work on the same files.

#include "store/folder_purge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "store/mailbox.h"
#include "store/purge_journal.h"
#include "store/purge_refusal.h"
#include "support/failures.h"
#include "support/memory_file_system.h"
#include "support/purge_fixture.h"
#include "support/scripted_terminal.h"
#include "support/sjis.h"

namespace mail2ren {
namespace {

using testing::Call;
using testing::MemoryFileSystem;
using testing::ScriptedTerminal;

const std::string head = testing::inbox_head;
constexpr PurgePatience quick{std::chrono::milliseconds(40), std::chrono::milliseconds(1)};

/// A mailbox with folder 1, "inbox", for one purge.
struct Mailbox : testing::PurgeMailbox {
  Mailbox() { patience = quick; }
};

using Names = std::vector<std::string>;

TEST(PurgeRules, TheBoxFileLosesExactlyTheConvertedLinesAndKeepsEveryOtherByte) {
  struct Case {
    std::string what;
    std::string entries;  // after head
    Names converted;
    std::string left;  // the entries after the purge
    Names deleted;
  };
  const Case cases[] = {
      {"converted lines go, others stay in order", "a=R\r\nb=C\r\nc=R\r\n", {"a", "c"}, "b=C\r\n", {"a", "c"}},
      {"every line of the folder", "a=R\r\nb=C\r\n", {"a", "b"}, "", {"a", "b"}},
      {"a NUL stays, and an entry with one is still its mail", std::string("x\0y=R\r\na\0=R\r\n", 13), {"a"},
       std::string("x\0y=R\r\n", 7), {"a"}},
      {"a lone CR ends a line of its own", "p=R\rq=R\r\n", {"p"}, "q=R\r\n", {"p"}},
      {"a line with a lone LF may hold two entries: it stays, with both files", "b1=R\nc1=R\r\nc1=R\r\n",
       {"b1", "c1"}, "b1=R\nc1=R\r\n", {}},
      {"a last line without its line end may still be growing", "a=R\r\nb=R", {"a", "b"}, "b=R", {"a"}},
      {"so may one that ends in a lone CR", "a=R\r\nb=R\r", {"a", "b"}, "b=R\r", {"a"}},
      {"a final end-of-file mark stays", "a=R\r\nb=R\r\n\x1A", {"a"}, "b=R\r\n\x1A", {"a"}},
      // The conversion converts a mail once for each entry.
      {"an entry listed twice goes twice, its file once", "a=R\r\nb=R\r\na=C\r\n", {"a", "a"}, "b=R\r\n", {"a"}},
      {"listed a second time since the conversion: that entry stays, with the file", "a=R\r\nb=R\r\na=C\r\n",
       {"a"}, "b=R\r\na=C\r\n", {}},
      {"lines that are no entries stay", "junk\r\n..\\x=R\r\n\r\na=R\r\n", {"a"}, "junk\r\n..\\x=R\r\n\r\n", {"a"}},
      {"an empty name is the mail of the file \".wml\"", "=R\r\nb=C\r\n", {""}, "b=C\r\n", {""}},
  };
  for (const Case& c : cases) {
    Mailbox m;
    m.box(head + c.entries);
    const Names all{"a", "b", "c", "p", "q", "x", "b1", "c1", ""};
    m.mails(all);
    m.convert(c.converted);
    m.purge();
    EXPECT_EQ(m.box(), head + c.left) << c.what;
    Names kept;
    for (const std::string& n : all)
      if (std::find(c.deleted.begin(), c.deleted.end(), n) == c.deleted.end()) kept.push_back(n);
    EXPECT_EQ(m.present(all), kept) << c.what;
    EXPECT_EQ(m.replacements(), Names{}) << c.what;
  }
}

TEST(PurgeRules, AMessageFileGoesOnlyAsTheVeryFileConvertedAndUnchanged) {
  struct Case {
    std::string what;
    void (*after_conversion)(MemoryFileSystem&);
    bool listed;
    bool file_left;
  };
  const Case cases[] = {
      {"unchanged", [](MemoryFileSystem&) {}, false, false},
      {"grown", [](MemoryFileSystem& fs) { fs.append("mailbox/a.wml", "more\r\n"); }, true, true},
      {"rewritten in place", [](MemoryFileSystem& fs) { fs.rewrite("mailbox/a.wml", "Subject: other\r\n\r\n"); },
       true, true},
      {"another file put in its place", [](MemoryFileSystem& fs) { fs.write("mailbox/a.wml", "Subject: a\r\n\r\nbody\r\n"); },
       true, true},
      {"already gone", [](MemoryFileSystem& fs) { fs.remove(".\\mailbox\\a.wml"); }, false, false},
      {"rewritten in place, its size and modification time put back",
       [](MemoryFileSystem& fs) { fs.rewrite_keeping_times("mailbox/a.wml", "Subject: X\r\n\r\nbody\r\n"); }, true, true},
  };
  for (const Case& c : cases) {
    Mailbox m;
    m.box(head + "a=R\r\nb=R\r\n");
    m.mails({"a", "b"});
    m.convert({"a", "b"});
    c.after_conversion(m.fs);
    m.purge();
    EXPECT_EQ(m.box(), head + (c.listed ? "a=R\r\n" : "")) << c.what;
    EXPECT_EQ(m.fs.has("mailbox/a.wml"), c.file_left) << c.what;
    EXPECT_FALSE(m.fs.has("mailbox/b.wml")) << c.what;
  }
}

TEST(PurgeRules, AFileChangedRightBeforeItsDeletionStays) {
  Mailbox m;
  m.box(head + "a=R\r\nb=R\r\n");
  m.mails({"a", "b"});
  m.convert({"a", "b"});
  // AL-Mail writes to the file after the new box file is in place.
  m.fs.before_call = [&](Call kind, const SjisString& name) {
    if (kind == Call::remove && name.ends_with("a.wml")) return;
    if (kind == Call::look_up && name.ends_with("a.wml") && m.box() == head) m.fs.append("mailbox/a.wml", "x");
  };
  m.purge();
  EXPECT_TRUE(m.fs.has("mailbox/a.wml"));
  EXPECT_FALSE(m.fs.has("mailbox/b.wml"));
}

TEST(PurgeRules, AConvertedMailIsFoundWhereverAClientMovedItsEntryNearby) {
  // The converted mails are gone through in their order beside the box
  // file's lines: entries a mail client reordered, removed or added since
  // the conversion are still told apart from the converted ones.
  Mailbox m;
  m.mails({"a", "b", "c", "d", "e", "new"});
  m.convert({"a", "b", "c", "d", "e"});
  m.box(head + "c=R\r\nnew=R\r\na=R\r\ne=R\r\nb=R\r\n");  // d was removed
  const PurgeOutcome outcome = m.purge();
  EXPECT_EQ(m.box(), head + "new=R\r\n");
  EXPECT_EQ(outcome.deleted, 4u);
  EXPECT_EQ(m.present({"a", "b", "c", "d", "e", "new"}), (Names{"d", "new"}));
}

TEST(PurgeRules, NothingChangesWhenNoConvertedMailIsListedAnyMore) {
  Mailbox m;
  m.box(head + "late=R\r\n");
  m.mails({"a", "late"});
  m.convert({"a"});
  const FileIdentity before = m.fs.identity_of("mailbox/inbox.box");
  m.purge();
  EXPECT_TRUE(m.fs.identity_of("mailbox/inbox.box").same_as(before));
  EXPECT_EQ(m.present({"a", "late"}), (Names{"a", "late"}));
}

TEST(PurgeRules, AHundredLinesUpToTheMailListAndNotOneMore) {
  for (int lines : {100, 101}) {
    Mailbox m;
    std::string filler;
    for (int i = 0; i < lines - 3; ++i) filler += "Filler=1\r\n";
    const std::string bytes = "[Box]\r\nTitle=inbox\r\n" + filler + "[Mails]\r\na=R\r\n";
    m.box(bytes);
    m.mails({"a"});
    m.convert({"a"});
    if (lines == 100) {
      m.purge();
      EXPECT_EQ(m.box(), bytes.substr(0, bytes.size() - 5));
    } else {
      EXPECT_EQ(testing::error_of([&] { m.purge(); }), error::out_of_range);
      EXPECT_EQ(m.box(), bytes);
      EXPECT_TRUE(m.fs.has("mailbox/a.wml"));
    }
  }
}

TEST(PurgeRules, NoOtherFileIsEverTouched) {
  Mailbox m;
  m.box(head + "a=R\r\n");
  m.mails({"a"});
  m.convert({"a"});
  // A user's backup under the name an older purge used, and a file that
  // merely looks like a replacement of another box file.
  m.fs.write("mailbox/inbox.box.new", "backup");
  m.fs.write("mailbox/other.box.mail2ren-0000000000000001.tmp", "other");
  m.purge();
  EXPECT_EQ(m.fs.read("mailbox/inbox.box.new"), "backup");
  EXPECT_EQ(m.fs.read("mailbox/other.box.mail2ren-0000000000000001.tmp"), "other");
  EXPECT_EQ(m.box(), head);
}

TEST(PurgeRules, AReplacementThatAStoppedPurgeLeftIsRemovedByTheNext) {
  Mailbox m;
  m.box(head + "a=R\r\n");
  m.mails({"a"});
  m.convert({"a"});
  const std::string stale =
      mailbox::replacement_box_path(".\\mailbox\\inbox.box", m.fs.identity_of("mailbox/inbox.box").file);
  m.fs.write(stale, head);
  m.purge();
  EXPECT_EQ(m.box(), head);
  EXPECT_EQ(m.replacements(), Names{});
}

TEST(PurgeRules, TheNewBoxFileKeepsOwnerGroupAndPermissions) {
  Mailbox m;
  m.box(head + "a=R\r\n");
  m.mails({"a"});
  m.convert({"a"});
  m.fs.privileged = true;  // purging as another user, with the right to keep the owner
  m.fs.set_owner("mailbox/inbox.box", 2000, 3000, 0640);
  m.purge();
  const FileIdentity now = m.fs.identity_of("mailbox/inbox.box");
  EXPECT_EQ(m.box(), head);
  EXPECT_EQ(now.owner, 2000u);
  EXPECT_EQ(now.group, 3000u);
  EXPECT_EQ(now.mode, 0640u);
}

TEST(PurgeRules, WhatCannotBeKeptIsRefusedWithAClearReasonAndNothingChanges) {
  struct Case {
    std::string what;
    void (*set_up)(MemoryFileSystem&);
    std::string detail;
  };
  const Case cases[] = {
      {"an owner that cannot be kept",
       [](MemoryFileSystem& fs) { fs.set_owner("mailbox/inbox.box", 2000, 1000, 0644); },
       refusal_detail(".\\mailbox\\inbox.box", PurgeRefusal::owner_not_kept)},
      {"a group that cannot be kept",
       [](MemoryFileSystem& fs) { fs.set_owner("mailbox/inbox.box", 1000, 3000, 0644); },
       refusal_detail(".\\mailbox\\inbox.box", PurgeRefusal::owner_not_kept)},
      {"a second name", [](MemoryFileSystem& fs) { fs.link("mailbox/inbox.box", "backup/inbox.box"); },
       refusal_detail(".\\mailbox\\inbox.box", PurgeRefusal::more_than_one_link)},
      {"a pipe", [](MemoryFileSystem& fs) { fs.add_special("mailbox/inbox.box", testing::NodeKind::pipe); },
       not_a_regular_file_detail(".\\mailbox\\inbox.box")},
  };
  for (const Case& c : cases) {
    Mailbox m;
    m.box(head + "a=R\r\n");
    m.mails({"a"});
    m.convert({"a"});
    c.set_up(m.fs);
    const std::string before = m.box();
    try {
      m.purge();
      ADD_FAILURE() << c.what << ": no failure";
    } catch (const Failure& f) {
      EXPECT_EQ(f.number(), error::access_denied) << c.what;
      EXPECT_EQ(f.detail(), c.detail) << c.what;
    }
    EXPECT_EQ(m.box(), before) << c.what;
    EXPECT_TRUE(m.fs.has("mailbox/a.wml")) << c.what;
    EXPECT_EQ(m.replacements(), Names{}) << c.what;
  }
}

TEST(PurgeRules, ALinkedBoxFileIsRewrittenBesideItsTargetAndTheLinkStays) {
  Mailbox m;
  m.fs.write("store/real.box", head + "a=R\r\nb=R\r\n");
  m.fs.symlink("mailbox/inbox.box", "../store/real.box");
  m.mails({"a", "b"});
  m.convert({"a"});
  m.purge();
  EXPECT_EQ(m.fs.read("store/real.box"), head + "b=R\r\n");
  EXPECT_EQ(m.fs.linked_file(".\\mailbox\\inbox.box"), "store/real.box");
  EXPECT_EQ(m.box(), head + "b=R\r\n");
  EXPECT_EQ(m.replacements(), Names{});
  EXPECT_EQ(m.present({"a", "b"}), Names{"b"});
}

TEST(PurgeRules, AFolderBeingPurgedByAnotherCopyIsLeftToIt) {
  Mailbox m;
  m.box(head + "a=R\r\n");
  m.mails({"a"});
  m.convert({"a"});
  std::unique_ptr<File> other = m.fs.open_for_reading(".\\mailbox\\inbox.box");
  ASSERT_EQ(other->try_lock(), LockTry::taken);
  try {
    m.purge();
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.number(), error::access_denied);
    EXPECT_EQ(f.detail(), refusal_detail(".\\mailbox\\inbox.box", PurgeRefusal::purged_elsewhere));
  }
  // It waited for the other copy as long as its patience lasts, on the clock
  // of the file system.
  EXPECT_GE(m.fs.waited(), quick.longest);
  EXPECT_EQ(m.box(), head + "a=R\r\n");
  EXPECT_TRUE(m.fs.has("mailbox/a.wml"));
}

TEST(PurgeRules, APurgeWaitsForAnotherCopyAndThenWorksOnTheFileItLeft) {
  Mailbox m;
  m.box(head + "a=R\r\nb=R\r\n");
  m.mails({"a", "b"});
  m.convert({"a", "b"});
  // The other copy holds the box file, then puts its own box file in place
  // (it purged b) and lets go.
  std::unique_ptr<File> other = m.fs.open_for_reading(".\\mailbox\\inbox.box");
  ASSERT_EQ(other->try_lock(), LockTry::taken);
  int tries = 0;
  m.fs.before_call = [&](Call kind, const SjisString&) {
    if (kind == Call::try_lock && ++tries == 3) {
      m.fs.write("mailbox/inbox.box", head + "a=R\r\n");
      m.fs.remove(".\\mailbox\\b.wml");
      other.reset();
    }
  };
  m.purge(PurgePatience{std::chrono::milliseconds(2000), std::chrono::milliseconds(1)});
  EXPECT_EQ(m.box(), head);
  EXPECT_EQ(m.present({"a", "b"}), Names{});
}

TEST(PurgeRules, ABoxFileBeingRewrittenIsReadAgainUntilItIsWhole) {
  // A mail client truncates the box file and writes it anew while the purge
  // reads: the purge never builds on a reading that lacks "[Mails]" or that
  // lost what an earlier reading listed.
  const std::vector<std::string> states{
      "",
      "[Box]\r\nTit",
      head + "a=R\r\nla",
      head + "a=R\r\nlate1=R\r\nlate2=R\r\n",
      head + "a=C\r\nlate1=C\r\n",  // the flags changed, and the rest still to come
      head + "a=C\r\nlate1=C\r\nlate2=C\r\n",
  };
  struct Case {
    std::string what;
    std::vector<int> readings;  // the state each reading meets, the last for ever after
    std::string left;
  };
  const Case cases[] = {
      {"empty, then cut before the mail list, then whole", {0, 1, 3}, "late1=R\r\nlate2=R\r\n"},
      {"whole, then cut in the mail list, then whole again", {3, 2, 2, 3}, "late1=R\r\nlate2=R\r\n"},
      {"whole, then rewritten with other flags and cut, then whole", {3, 4, 4, 4, 5}, "late1=C\r\nlate2=C\r\n"},
  };
  for (const Case& c : cases) {
    Mailbox m;
    m.box(states[static_cast<std::size_t>(c.readings[0])]);
    m.mails({"a", "late1", "late2"});
    m.convert({"a"});
    std::size_t reading = 0;
    bool replaced = false;
    m.fs.before_call = [&](Call kind, const SjisString& name) {
      replaced = replaced || kind == Call::replace;
      // Each reading of the box file starts with a look at its size.
      if (kind == Call::size && name.ends_with("inbox.box") && !replaced) {
        const std::size_t i = std::min(reading++, c.readings.size() - 1);
        m.fs.rewrite("mailbox/inbox.box", states[static_cast<std::size_t>(c.readings[i])]);
      }
    };
    m.purge(PurgePatience{std::chrono::milliseconds(2000), std::chrono::milliseconds(1)});
    EXPECT_EQ(m.box(), head + c.left) << c.what;
    EXPECT_EQ(m.present({"a", "late1", "late2"}), (Names{"late1", "late2"})) << c.what;
  }
}

TEST(PurgeRules, AReadingThatLacksAConvertedMailIsTrustedOnlyOnceItStandsUnchanged) {
  // Cut at a line end while a client rewrites the file: b, converted, is
  // missing, and so is the late mail after it. The purge waits for more.
  {
    Mailbox m;
    m.box(head + "a=R\r\n");
    m.mails({"a", "b", "late"});
    m.convert({"a", "b"});
    int readings = 0;
    bool replaced = false;
    m.fs.before_call = [&](Call kind, const SjisString& name) {
      replaced = replaced || kind == Call::replace;
      if (kind == Call::size && name.ends_with("inbox.box") && !replaced && ++readings == 3)
        m.fs.rewrite("mailbox/inbox.box", head + "a=R\r\nb=R\r\nlate=R\r\n");
    };
    m.purge(PurgePatience{std::chrono::milliseconds(2000), std::chrono::milliseconds(1)});
    EXPECT_EQ(m.box(), head + "late=R\r\n");
    EXPECT_EQ(m.present({"a", "b", "late"}), Names{"late"});
  }
  // b was deleted in the mail client while the question waited: once the
  // reading has stood for a while, it is taken as it is.
  {
    Mailbox m;
    m.box(head + "a=R\r\nlate=R\r\n");
    m.mails({"a", "b", "late"});
    m.convert({"a", "b"});
    m.purge(PurgePatience{std::chrono::milliseconds(2000), std::chrono::milliseconds(1)});
    EXPECT_EQ(m.box(), head + "late=R\r\n");
    EXPECT_EQ(m.present({"a", "b", "late"}), (Names{"b", "late"}));
  }
}

TEST(PurgeRules, ALastLineThatIsStillBeingWrittenIsNotPutInPlace) {
  // The mail client has written half of its last entry and goes on a
  // moment later; a new box file that ended in the half line could be
  // taken up by the client and mixed with what follows.
  Mailbox m;
  m.box(head + "a=R\r\nla");
  m.mails({"a", "late"});
  m.convert({"a"});
  int readings = 0;
  std::string installed;
  m.fs.before_call = [&](Call kind, const SjisString& name) {
    if (kind == Call::size && name.ends_with("inbox.box") && installed.empty() && ++readings == 4)
      m.fs.rewrite("mailbox/inbox.box", head + "a=R\r\nlate=R\r\n");
    if (kind == Call::replace)
      for (const std::string& f : m.replacements()) installed = *m.fs.read(f);
  };
  m.purge(PurgePatience{std::chrono::milliseconds(2000), std::chrono::milliseconds(1)});
  EXPECT_EQ(installed, head + "late=R\r\n");
  EXPECT_EQ(m.box(), head + "late=R\r\n");
}

TEST(PurgeRules, ABoxFileThatStaysCutEndsThePurgeAndNothingIsDeleted) {
  for (const std::string& cut : {std::string(), std::string("[Box]\r\nTitle=inbox\r\n")}) {
    Mailbox m;
    m.box(head + "a=R\r\n");
    m.mails({"a"});
    m.convert({"a"});
    m.fs.rewrite("mailbox/inbox.box", cut);
    try {
      m.purge();
      ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
      EXPECT_EQ(f.number(), error::access_denied);
      EXPECT_EQ(f.detail(), refusal_detail(".\\mailbox\\inbox.box", PurgeRefusal::box_file_rewritten));
    }
    EXPECT_EQ(m.box(), cut);
    EXPECT_TRUE(m.fs.has("mailbox/a.wml"));
    EXPECT_EQ(m.replacements(), Names{});
  }
}

TEST(PurgeRules, AnEntryAppendedAtAnyMomentIsCarriedIntoTheNewBoxFile) {
  // AL-Mail appends the entry of a new mail (after its message file) just
  // before the given call of the purge.
  const Call moments[] = {Call::linked_file, Call::try_lock, Call::create_replacement, Call::sync,
                          Call::deny_writes, Call::replace, Call::open_elsewhere, Call::remove};
  for (Call moment : moments) {
    Mailbox m;
    m.box(head + "a=R\r\nb=R\r\n");
    m.mails({"a", "b"});
    m.convert({"a", "b"});
    bool appended = false;
    m.fs.before_call = [&](Call kind, const SjisString&) {
      if (kind != moment || appended) return;
      appended = true;
      m.fs.write(Mailbox::path("late"), "Subject: late\r\n\r\n");
      m.fs.append("mailbox/inbox.box", "late=R\r\n");
    };
    m.purge();
    EXPECT_TRUE(appended) << static_cast<int>(moment);
    EXPECT_EQ(m.box(), head + "late=R\r\n") << static_cast<int>(moment);
    EXPECT_EQ(m.present({"a", "b", "late"}), Names{"late"}) << static_cast<int>(moment);
  }
}

TEST(PurgeRules, AWriteByAProgramThatHeldTheOldBoxFileReachesTheNewOne) {
  Mailbox m;
  m.box(head + "a=R\r\n");
  m.mails({"a"});
  m.convert({"a"});
  // The mail client opened the box file before the replacement and writes
  // to it afterwards; the purge waits until it has let go.
  std::unique_ptr<File> client = m.fs.open_as_client("mailbox/inbox.box");
  int looks = 0;
  m.fs.before_call = [&](Call kind, const SjisString&) {
    if (kind != Call::open_elsewhere || !client) return;
    if (++looks == 1) client->write_all("late1=R\r\n");
    if (looks == 3) {
      client->write_all("late2=R\r\n");
      client.reset();
    }
  };
  m.purge(PurgePatience{std::chrono::milliseconds(2000), std::chrono::milliseconds(1)});
  EXPECT_EQ(m.box(), head + "late1=R\r\nlate2=R\r\n");
}

TEST(PurgeRules, ALastLineFinishedInTheOldBoxFileListsItsMailInTheNewOne) {
  // The last line was still being written when the purge read it ("b", no
  // "=" yet); the client finishes it in the old file after the
  // replacement. Carried over, it goes on the new file's last line and
  // lists b there, so b's file stays, though its other line went.
  Mailbox m;
  m.box(head + "a=R\r\nb=R\r\nb");
  m.mails({"a", "b"});
  m.convert({"a", "b"});
  std::unique_ptr<File> client;
  bool finished = false;
  m.fs.before_call = [&](Call kind, const SjisString&) {
    if (kind == Call::replace && !finished) client = m.fs.open_as_client("mailbox/inbox.box");
    if (kind != Call::open_elsewhere || !client) return;
    client->write_all("=C\r\n");
    client.reset();
    finished = true;
  };
  m.purge(PurgePatience{std::chrono::milliseconds(2000), std::chrono::milliseconds(1)});
  EXPECT_TRUE(finished);
  EXPECT_EQ(m.box(), head + "b=C\r\n");
  EXPECT_EQ(m.present({"a", "b"}), Names{"b"});
}

TEST(PurgeRules, EachReadingAgainMustBeTheReadingPlannedOrTheFileIsPlannedAnew) {
  // A client rewrites the box file at the n-th reading of the purge (each
  // begins with a look at its size): the lines the purge writes, the files
  // it notes in its journal and what it catches up with come from readings
  // that are each checked against the plan, so what the client wrote is
  // never lost, whichever reading it meets.
  struct Case {
    const char* what;
    std::string before;
    std::string after;
    std::string left;  // when no reading was left over
    Names present;
  };
  const Case cases[] = {
      {"flags changed, a mail added", head + "a=R\r\nb=R\r\n", head + "a=C\r\nb=R\r\nnew=R\r\n",
       head + "new=R\r\n", {"new"}},
      {"a last line that was growing finished, a mail appended", head + "a=R\r\nb=R", head + "a=R\r\nb=R\r\nnew=R\r\n",
       head + "new=R\r\n", {"new"}},
  };
  for (const Case& c : cases) {
    for (int at = 1;; ++at) {
      Mailbox m;
      m.box(c.before);
      m.mails({"a", "b", "new"});
      m.convert({"a", "b"});
      int readings = 0;
      bool replaced = false;
      bool rewritten = false;
      m.fs.before_call = [&](Call kind, const SjisString& name) {
        replaced = replaced || kind == Call::replace;
        if (kind == Call::size && name.ends_with("inbox.box") && ++readings == at && !replaced) {
          m.fs.rewrite("mailbox/inbox.box", c.after);
          rewritten = true;
        }
      };
      m.purge(PurgePatience{std::chrono::milliseconds(2000), std::chrono::milliseconds(1)});
      // Every reading before the replacement has been met.
      if (!rewritten) break;
      // What the client added is there; a converted mail still listed
      // (a line it finished after the last look, carried over) keeps its
      // file, and one not listed has lost it.
      const std::string box = m.box();
      EXPECT_TRUE(box.ends_with("new=R\r\n")) << c.what << ", at reading " << at << ": " << box;
      for (const std::string name : {"a", "b", "new"})
        EXPECT_EQ(m.fs.has(Mailbox::path(name)), box.find(name + "=") != std::string::npos)
            << c.what << ", at reading " << at << ": " << name << " in " << box;
      if (box == c.left) {
        EXPECT_EQ(m.present({"a", "b", "new"}), c.present) << c.what;
      }
    }
  }
}

TEST(PurgeRules, AnOldBoxFileRewrittenAfterTheReplacementIsNotCarriedOver) {
  // A client that opened the box file at the very replacement saves over
  // the old file what it holds, in another order and longer: only bytes
  // appended to what the purge read belong in the new box file.
  Mailbox m;
  m.box(head + "a=R\r\nb=C\r\n");
  m.mails({"a", "b"});
  m.convert({"a"});
  std::unique_ptr<File> client;
  bool saved = false;
  m.fs.before_call = [&](Call kind, const SjisString&) {
    if (kind == Call::replace && !client && !saved) client = m.fs.open_as_client("mailbox/inbox.box");
    if (kind == Call::open_elsewhere && client) {
      client->truncate(0);
      client->write_all(head + "b=C\r\na=R\r\nnew=R\r\n");
      client.reset();
      saved = true;
    }
  };
  m.purge();
  EXPECT_TRUE(saved);
  EXPECT_EQ(m.box(), head + "b=C\r\n");
}

TEST(PurgeRules, AConvertedMailListedAgainMeanwhileKeepsItsFile) {
  Mailbox m;
  m.box(head + "a=R\r\nb=R\r\n");
  m.mails({"a", "b"});
  m.convert({"a", "b"});
  bool relisted = false;
  m.fs.before_call = [&](Call kind, const SjisString&) {
    if (kind == Call::replace && !relisted) {
      relisted = true;
      m.fs.append("mailbox/inbox.box", "a=C\r\n");
    }
  };
  m.purge();
  EXPECT_EQ(m.box(), head + "a=C\r\n");
  EXPECT_EQ(m.present({"a", "b"}), Names{"a"});
}

TEST(PurgeRules, AKeptLineIsNoListingOfAMailWhoseNameItResembles) {
  // Lines without "=" that stay, beside the converted entries they differ
  // from by one bit or by the "=" alone: they keep no converted mail listed.
  Mailbox m;
  m.box(head + "l\r\nm=C\r\nn\r\na=R\r\n`\r\n");
  m.mails({"m", "a"});
  m.convert({"m", "a"});
  m.purge();
  EXPECT_EQ(m.box(), head + "l\r\nn\r\n`\r\n");
  EXPECT_EQ(m.present({"m", "a"}), Names{});
}

TEST(PurgeRules, EveryFailureBeforeTheReplacementLeavesTheFolderAndNoReplacement) {
  const Call calls[] = {Call::linked_file, Call::open_for_reading, Call::try_lock, Call::look_up,
                        Call::create_replacement, Call::take_owner_and_mode, Call::write, Call::sync,
                        Call::deny_writes, Call::read_at, Call::replace};
  for (Call call : calls) {
    Mailbox m;
    m.box(head + "a=R\r\nb=R\r\n");
    m.mails({"a", "b"});
    m.convert({"a"});
    m.fs.fail_every(call, error::device_failure);
    EXPECT_EQ(testing::error_of([&] { m.purge(); }), error::device_failure) << static_cast<int>(call);
    m.fs.clear_failures();
    EXPECT_EQ(m.box(), head + "a=R\r\nb=R\r\n") << static_cast<int>(call);
    EXPECT_EQ(m.present({"a", "b"}), (Names{"a", "b"})) << static_cast<int>(call);
    EXPECT_EQ(m.replacements(), Names{}) << static_cast<int>(call);
  }
}

TEST(PurgeRules, AFailedSyncOfTheMailboxDirectoryDeletesNothing) {
  Mailbox m;
  m.box(head + "a=R\r\nb=R\r\n");
  m.mails({"a", "b"});
  m.convert({"a"});
  m.fs.fail_every(Call::sync_directory, error::device_failure);
  EXPECT_EQ(testing::error_of([&] { m.purge(); }), error::device_failure);
  // The rename may have happened; whatever the box file lists has its file.
  EXPECT_TRUE(m.box() == head + "b=R\r\n" || m.box() == head + "a=R\r\nb=R\r\n");
  EXPECT_EQ(m.present({"a", "b"}), (Names{"a", "b"}));
}

TEST(PurgeRules, TheCounterShowsEachMessageFileDeleted) {
  Mailbox m;
  m.box(head + "a=R\r\nb=R\r\nc=R\r\n");
  m.mails({"a", "b", "c"});
  m.convert({"a", "b", "c"});
  m.purge();
  EXPECT_EQ(m.terminal.output(), "\r 1 \r 2 \r 3 ");
}

TEST(PurgeRules, AFileThatTakesTheNameBetweenTheLastLookAndTheDeletionStays) {
  // The purge has looked at a.wml and found the file converted; right then
  // another program puts a new a.wml in its place. What the purge moves
  // aside to delete is that new file: it goes back, whole, and only the
  // very file looked at is ever deleted.
  Mailbox m;
  m.box(head + "a=R\r\nb=R\r\n");
  m.mails({"a", "b"});
  m.convert({"a", "b"});
  bool swapped = false;
  m.fs.before_call = [&](Call kind, const SjisString& name) {
    if (kind == Call::rename_without_replacing && name.find("a.wml") != std::string::npos && !swapped) {
      swapped = true;
      m.fs.write("mailbox/a.wml", "Subject: new\r\n\r\nnew mail\r\n");
    }
  };
  const PurgeOutcome outcome = m.purge();
  EXPECT_TRUE(swapped);
  EXPECT_EQ(m.fs.read("mailbox/a.wml"), "Subject: new\r\n\r\nnew mail\r\n");
  EXPECT_FALSE(m.fs.has("mailbox/b.wml"));
  EXPECT_EQ(outcome.deleted, 1u);
  ASSERT_EQ(outcome.kept.size(), 1u);
  EXPECT_EQ(outcome.kept[0].name, "a");
  EXPECT_EQ(outcome.kept[0].why, KeptFile::changed);
  for (const std::string& name : m.fs.file_names()) EXPECT_EQ(name.find("mail2ren"), std::string::npos) << name;
}

/// The journal a purge of inbox.box stopped during its deletions leaves,
/// noting `names` as they stand now.
std::string stopped_journal(const Mailbox& m, const Names& names, const std::string& temporary = "") {
  std::string journal = journal_start();
  if (!temporary.empty()) journal += journal_temporary(temporary);
  for (const std::string& n : names) append_journal_file({n, m.fs.identity_of(Mailbox::path(n))}, journal);
  return journal + journal_end();
}

TEST(PurgeJournal, TheNextPurgeFinishesWhatAStoppedOneBegan) {
  Mailbox m;
  m.fs.write("mailbox/almail.prf", "UserBox=inbox.box\r\nUserBox=other.box\r\n");
  m.fs.write("mailbox/default.box", "[Box]\r\nTitle=Default\r\n[Mails]\r\n");
  m.fs.write("mailbox/other.box", "[Box]\r\nTitle=other\r\n[Mails]\r\nmoved=R\r\n");
  // The stopped purge took done, aside, gone and moved out of inbox.box
  // and had deleted none of their files yet; a client has since moved
  // "moved" to the other folder, changed "changed", and AL-Mail has filed
  // "new". The purge had moved aside's file out of the way to delete it.
  m.mails({"done", "aside", "moved", "changed", "new", "gone"});
  m.box(head + "new=R\r\n");
  const std::string journal =
      stopped_journal(m, {"done", "aside", "moved", "changed", "gone"}, ".\\mailbox\\inbox.box.mail2ren-00000000000000aa.tmp");
  m.fs.write("mailbox/inbox.box.mail2ren-00000000000000aa.tmp", "a new box file never put in place");
  m.fs.write("mailbox/inbox.box.mail2ren-journal", journal);
  m.fs.rename_without_replacing(".\\mailbox\\aside.wml", ".\\mailbox\\aside.wml.mail2ren-deleting");
  m.fs.rewrite("mailbox/changed.wml", "Subject: changed\r\n\r\nmore\r\n");
  m.fs.remove(".\\mailbox\\gone.wml");
  m.convert({"new"});
  m.purge();
  EXPECT_EQ(m.box(), head);
  EXPECT_EQ(m.present({"done", "aside", "moved", "changed", "new"}), (Names{"moved", "changed"}));
  for (const std::string& name : m.fs.file_names()) EXPECT_EQ(name.find("mail2ren"), std::string::npos) << name;
}

TEST(PurgeJournal, AJournalOfManyBlocksIsFinishedWhole) {
  // A stopped purge of thousands of mails: its journal is read a block at
  // a time, lines across the blocks' edges and all, and a round at a time.
  Mailbox m;
  m.fs.write("mailbox/almail.prf", "UserBox=inbox.box\r\n");
  m.fs.write("mailbox/default.box", "[Box]\r\nTitle=Default\r\n[Mails]\r\n");
  Names names;
  for (int i = 0; i < 6000; ++i) names.push_back("mail" + std::to_string(i));
  m.mails(names);
  m.mails({"new"});
  m.box(head + "new=R\r\n");
  m.fs.write("mailbox/inbox.box.mail2ren-journal", stopped_journal(m, names));
  m.convert({"new"});
  m.purge();
  EXPECT_EQ(m.box(), head);
  EXPECT_EQ(m.present(names), Names{});
  EXPECT_FALSE(m.fs.has("mailbox/inbox.box.mail2ren-journal"));
}

TEST(PurgeJournal, AJournalStoppedBeforeItsEndDeletesNothingAndOneUnreadableIsNeverActedOn) {
  for (bool readable : {true, false}) {
    Mailbox m;
    m.mails({"a", "b"});
    m.box(head + "b=R\r\n");
    std::string journal = stopped_journal(m, {"a"});
    // Cut before its end: the new box file was never put in place, and a
    // stray line makes it no journal of this program's.
    journal = journal.substr(0, journal.size() - (readable ? 7 : 0)) + (readable ? "" : "what\r\n");
    m.fs.write("mailbox/inbox.box.mail2ren-journal", journal);
    m.convert({"b"});
    if (readable) {
      m.purge();
      EXPECT_EQ(m.box(), head);
      EXPECT_FALSE(m.fs.has("mailbox/inbox.box.mail2ren-journal"));
    } else {
      try {
        m.purge();
        ADD_FAILURE() << "purged";
      } catch (const Failure& f) {
        EXPECT_EQ(f.number(), error::access_denied);
        EXPECT_EQ(f.detail(),
                  refusal_detail(".\\mailbox\\inbox.box.mail2ren-journal", PurgeRefusal::journal_unreadable));
      }
      EXPECT_EQ(m.box(), head + "b=R\r\n");
      EXPECT_EQ(m.fs.read("mailbox/inbox.box.mail2ren-journal"), journal);
    }
    EXPECT_EQ(m.present({"a", "b"}), readable ? Names{"a"} : (Names{"a", "b"}));
  }
}

TEST(PurgeRules, ABoxFileThatAnotherProgramKeepsOpenIsRefusedAfterAWaitAndNothingChanges) {
  // A mail client holds the box file open and may write it after the
  // replacement, or save what it holds over the new box file.
  Mailbox m;
  m.box(head + "a=R\r\n");
  m.mails({"a"});
  m.convert({"a"});
  std::unique_ptr<File> client = m.fs.open_as_client("mailbox/inbox.box");
  try {
    m.purge();
    ADD_FAILURE() << "purged";
  } catch (const Failure& f) {
    EXPECT_EQ(f.number(), error::access_denied);
    EXPECT_EQ(f.detail(), refusal_detail(".\\mailbox\\inbox.box", PurgeRefusal::box_file_held_open));
  }
  EXPECT_GE(m.fs.waited(), quick.longest);
  EXPECT_EQ(m.box(), head + "a=R\r\n");
  EXPECT_TRUE(m.fs.has("mailbox/a.wml"));
  for (const std::string& name : m.fs.file_names()) EXPECT_EQ(name.find("mail2ren"), std::string::npos) << name;
}

TEST(PurgeRules, ABoxFileSavedInPlaceAtAnyMomentBeforeTheReplacementIsNeverOverwritten) {
  // A client saves the box file by renaming a new file into its place,
  // with a new mail, right before the given call of the purge; for a
  // linked box file, over the link itself. The purge works on what the
  // name leads to at the replacement: nothing the new file lists loses
  // its file, and the new mail stays listed.
  const Call moments[] = {Call::create_replacement, Call::sync, Call::deny_writes, Call::open_elsewhere, Call::replace};
  for (bool linked : {false, true}) {
    for (Call moment : moments) {
      const std::string context = std::to_string(linked) + " " + std::to_string(static_cast<int>(moment));
      Mailbox m;
      if (linked) {
        m.fs.write("store/real.box", head + "a=R\r\nb=R\r\n");
        m.fs.symlink("mailbox/inbox.box", "../store/real.box");
      } else {
        m.box(head + "a=R\r\nb=R\r\n");
      }
      m.mails({"a", "b", "new"});
      m.convert({"a", "b"});
      bool saved = false;
      m.fs.before_call = [&](Call kind, const SjisString&) {
        if (kind != moment || saved) return;
        saved = true;
        m.fs.save_over("mailbox/inbox.box", head + "a=C\r\nb=R\r\nnew=R\r\n");
      };
      m.purge();
      EXPECT_TRUE(saved) << context;
      EXPECT_EQ(m.box(), head + "new=R\r\n") << context;
      EXPECT_EQ(m.present({"a", "b", "new"}), Names{"new"}) << context;
      EXPECT_EQ(m.replacements(), Names{}) << context;
    }
  }
}

TEST(PurgeJournal, AFailureDuringTheDeletionsLeavesTheRestToTheNextPurge) {
  Mailbox m;
  m.fs.write("mailbox/almail.prf", "UserBox=inbox.box\r\n");
  m.fs.write("mailbox/default.box", "[Box]\r\nTitle=Default\r\n[Mails]\r\n");
  m.box(head + "a=R\r\nb=R\r\nc=R\r\n");
  m.mails({"a", "b", "c", "new"});
  m.convert({"a", "b", "c"});
  int removes = 0;
  m.fs.before_call = [&](Call kind, const SjisString& name) {
    if (kind == Call::remove && name.ends_with(".mail2ren-deleting") && ++removes == 2)
      m.fs.fail_every(Call::remove, error::device_failure);
  };
  EXPECT_EQ(testing::error_of([&] { m.purge(); }), error::device_failure);
  m.fs.before_call = nullptr;
  m.fs.clear_failures();
  EXPECT_EQ(m.box(), head);
  // b, whose deletion failed, waits aside; c was not reached.
  EXPECT_EQ(m.present({"a", "b", "c"}), Names{"c"});
  EXPECT_TRUE(m.fs.has("mailbox/b.wml.mail2ren-deleting"));
  EXPECT_TRUE(m.fs.has("mailbox/inbox.box.mail2ren-journal"));
  // A new mail later, and its purge: b and c go first, as the journal says.
  m.box(head + "new=R\r\n");
  m.converted = ConvertedMails();
  m.convert({"new"});
  m.purge();
  EXPECT_EQ(m.box(), head);
  EXPECT_EQ(m.present({"a", "b", "c", "new"}), Names{});
  for (const std::string& name : m.fs.file_names()) EXPECT_EQ(name.find("mail2ren"), std::string::npos) << name;
}

}  // namespace
}  // namespace mail2ren
