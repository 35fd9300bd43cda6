#include "store/box_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "lines/open_line_file.h"
#include "support/failures.h"
#include "support/memory_file_system.h"
#include "text/failure.h"

namespace mail2ren {
namespace {

using testing::error_of;
using testing::MemoryFileSystem;

TEST(BoxReader, FindsTheMailListOnlyWhenAnEntryFollowsIt) {
  struct Case {
    std::string box;
    bool has_mail;
  };
  const Case cases[] = {
      {"[Box]\r\nTitle=A\r\n[Mails]\r\na=R\r\n", true},
      {"[Box]\r\nTitle=A\r\n[Mails]\r\n", false},  // "[Mails]" ends the file
      {"[Box]\r\nTitle=A\r\n", false},             // no mail list at all
      {"[Box]\r\nTitle=A\r\n[mails]\r\na=R\r\n", false},
      {"[Box]\r\nTitle=A\r\n[Mails] \r\na=R\r\n", false},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    fs.write("mailbox/x.box", c.box);
    LineFiles files(fs);
    BoxReader reader(files, Folder{"x.box", "A"});
    EXPECT_EQ(reader.seek_mail_list(), c.has_mail) << c.box;
  }
}

TEST(BoxReader, GivesEachMailWithItsMessageFileOpen) {
  MemoryFileSystem fs;
  fs.write("mailbox/x.box", "[Box]\r\nTitle=A\r\n[Mails]\r\nm1=C\r\nm2=R\r\n");
  fs.write("mailbox/m1.wml", "Subject: one\r\n\r\n");
  fs.write("mailbox/m2.wml", "Subject: two\r\n\r\n");
  LineFiles files(fs);
  BoxReader reader(files, Folder{"x.box", "A"});
  ASSERT_TRUE(reader.seek_mail_list());
  std::vector<std::string> seen;
  while (!reader.at_end()) {
    ListedMail mail = reader.next_mail();
    seen.push_back(mail.name + (mail.marked ? "*" : "") + ":" + mail.message.read_text_line());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"m1*:Subject: one", "m2:Subject: two"}));
}

TEST(BoxReader, AnEntryThatCannotBeConvertedStopsTheList) {
  struct Case {
    std::string entry;
    int error;
  };
  const Case cases[] = {{"m1", 5}, {"..\\m1=C", 55}, {"gone=C", 63}};
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    fs.write("mailbox/x.box", "[Box]\r\nTitle=A\r\n[Mails]\r\n" + c.entry + "\r\n");
    fs.write("mailbox/m1.wml", "\r\n");
    LineFiles files(fs);
    BoxReader reader(files, Folder{"x.box", "A"});
    ASSERT_TRUE(reader.seek_mail_list());
    EXPECT_EQ(error_of([&] { reader.next_mail(); }), c.error) << c.entry;
  }
}


using testing::failure_of;
using testing::MemoryFileSystem;

TEST(BoxReader, AFailureOfAnEntryIsPlacedOnItsLineOfTheBoxFile) {
  const std::string box = ".\\mailbox\\inbox.box";
  struct Case {
    const char* what;
    std::string entry;  // on line 5, after one good entry
    int error;
    std::string detail;
  };
  const Case cases[] = {
      {"an entry without =", "bad", 5, box},
      {"an empty entry", "", 5, box},
      {"a missing message file", "gone=R", 63, ".\\mailbox\\gone.wml"},
      {"a name with a directory part", "..\\gone=R", 55, "..\\gone"},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    fs.write("mailbox/inbox.box", "[Box]\r\nTitle=inbox\r\n[Mails]\r\nm1=R\r\n" + c.entry + "\r\nm2=R\r\n");
    fs.write("mailbox/m1.wml", "Subject: one\r\n\r\n");
    LineFiles files(fs);
    BoxReader reader(files, Folder{"inbox.box", "inbox"});
    ASSERT_TRUE(reader.seek_mail_list());
    reader.next_mail().message.close();
    Failure failure = failure_of([&] { reader.next_mail(); });
    EXPECT_EQ(failure.number(), c.error) << c.what;
    EXPECT_EQ(failure.file(), box) << c.what;
    EXPECT_EQ(failure.line(), 5u) << c.what;
    EXPECT_EQ(failure.detail(), c.detail) << c.what;
  }
}

// The message files of the next entries are opened while a mail is being
// converted: what happens to one of them meanwhile must come out as if it had
// been opened in its turn, or as the file that was then opened and read.
TEST(BoxReader, AMessageFileChangedBetweenItsOpeningAheadAndItsTurn) {
  struct Case {
    const char* what;
    std::function<void(MemoryFileSystem&)> before_first;  // before the first mail is given
    std::function<void(MemoryFileSystem&)> meanwhile;     // while the first mail is read
    std::string first_line;
    bool identity_of_the_file_read;  // the identity of the file that was open
    int opened_again;                // openings of m2 beyond the one ahead
  };
  const std::string two = "Subject: two\r\n\r\n";
  const Case cases[] = {
      {"replaced by another file", nullptr,
       [](MemoryFileSystem& fs) { fs.save_over("mailbox/m2.wml", "Subject: other\r\n\r\n"); }, "Subject: two", true,
       0},
      {"removed", nullptr, [](MemoryFileSystem& fs) { fs.remove(".\\mailbox\\m2.wml"); }, "Subject: two", true, 0},
      {"grown", nullptr, [](MemoryFileSystem& fs) { fs.append("mailbox/m2.wml", "more\r\n"); }, "Subject: two",
       true, 0},
      {"missing when opened ahead, there in its turn", [](MemoryFileSystem& fs) { fs.remove(".\\mailbox\\m2.wml"); },
       [&](MemoryFileSystem& fs) { fs.write("mailbox/m2.wml", "Subject: late\r\n\r\n"); }, "Subject: late", false,
       1},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    fs.write("mailbox/x.box", "[Box]\r\nTitle=A\r\n[Mails]\r\nm1=R\r\nm2=R\r\nm3=R\r\n");
    fs.write("mailbox/m1.wml", "Subject: one\r\n\r\n");
    fs.write("mailbox/m2.wml", two);
    fs.write("mailbox/m3.wml", "Subject: three\r\n\r\n");
    const FileIdentity before = fs.identity_of("mailbox/m2.wml");
    LineFiles files(fs);
    BoxReader reader(files, Folder{"x.box", "A"});
    ASSERT_TRUE(reader.seek_mail_list());
    if (c.before_first) c.before_first(fs);
    ListedMail first = reader.next_mail();
    int openings = 0;
    fs.before_call = [&](testing::Call call, const SjisString& name) {
      if (call == testing::Call::open_for_reading && name.ends_with("m2.wml")) ++openings;
    };
    c.meanwhile(fs);
    first.message.read_text_line();
    first.message.close();
    ListedMail second = reader.next_mail();
    EXPECT_EQ(second.name, "m2") << c.what;
    EXPECT_EQ(second.message.read_text_line(), c.first_line) << c.what;
    if (c.identity_of_the_file_read) {
      EXPECT_TRUE(second.message.identity_when_opened().same_as(before)) << c.what;
    } else {
      EXPECT_TRUE(second.message.identity_when_opened().same_as(fs.identity_of("mailbox/m2.wml"))) << c.what;
    }
    EXPECT_EQ(openings, c.opened_again) << c.what;
  }
}

TEST(BoxReader, AnOpeningAheadThatFailsIsTriedAgainInItsTurn) {
  MemoryFileSystem fs;
  fs.write("mailbox/x.box", "[Box]\r\nTitle=A\r\n[Mails]\r\nm1=R\r\nm2=R\r\n");
  fs.write("mailbox/m1.wml", "Subject: one\r\n\r\n");
  fs.write("mailbox/m2.wml", "Subject: two\r\n\r\n");
  int tries = 0;
  fs.before_call = [&](testing::Call call, const SjisString& name) {
    if (call == testing::Call::open_for_reading && name.ends_with("m2.wml") && tries++ == 0)
      raise_failure(error::device_failure, name);
  };
  LineFiles files(fs);
  BoxReader reader(files, Folder{"x.box", "A"});
  ASSERT_TRUE(reader.seek_mail_list());
  reader.next_mail().message.close();
  EXPECT_EQ(tries, 1);  // failed ahead, and nothing raised for it yet
  ListedMail second = reader.next_mail();
  EXPECT_EQ(second.message.read_text_line(), "Subject: two");
  EXPECT_EQ(tries, 2);
}

// The opener's checks belong to the turn of each mail, not to its opening
// ahead: a name listed twice is read twice, and a name that is open when its
// turn comes is refused then, on its line of the box file.
TEST(BoxReader, TheOpenerChecksEachNameInItsTurn) {
  MemoryFileSystem fs;
  fs.write("mailbox/x.box", "[Box]\r\nTitle=A\r\n[Mails]\r\nm1=R\r\nm1=R\r\nm2=R\r\n");
  fs.write("mailbox/m1.wml", "Subject: one\r\n\r\n");
  fs.write("mailbox/m2.wml", "Subject: two\r\n\r\n");
  LineFiles files(fs);
  BoxReader reader(files, Folder{"x.box", "A"});
  ASSERT_TRUE(reader.seek_mail_list());
  for (int i = 0; i < 2; ++i) {
    ListedMail mail = reader.next_mail();
    EXPECT_EQ(mail.name, "m1");
    EXPECT_EQ(mail.message.read_text_line(), "Subject: one") << i;
    mail.message.close();
  }
  LineReader held = files.open_for_reading(".\\mailbox\\m2.wml");
  Failure failure = failure_of([&] { reader.next_mail(); });
  EXPECT_EQ(failure.number(), 52);
  EXPECT_EQ(failure.file(), ".\\mailbox\\x.box");
  EXPECT_EQ(failure.line(), 6u);
}

// Asking the system to read a file ahead costs a call, which is time lost
// when its bytes are in memory already: it is asked only once a reading has
// found bytes that had to come from the device, and then for every file
// opened ahead, once.
TEST(BoxReader, TheFilesOpenedAheadAreReadAheadOnlyOnceReadsComeFromTheDevice) {
  struct Case {
    const char* what;
    bool box_in_memory;
    bool mails_in_memory;
    std::vector<std::string> started;
  };
  const std::string m = ".\\mailbox\\m";
  const Case cases[] = {
      {"all in memory", true, true, {}},
      {"nothing in memory", false, false, {m + "1.wml", m + "2.wml", m + "3.wml"}},
      // The first mail's reading tells; the files opened ahead of it are
      // asked for then, the later ones as they are opened.
      {"the box file in memory, the mails not", true, false, {m + "2.wml", m + "3.wml"}},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    fs.write("mailbox/x.box", "[Box]\r\nTitle=A\r\n[Mails]\r\nm1=R\r\nm2=R\r\nm3=R\r\n");
    for (const char* name : {"m1", "m2", "m3"}) fs.write(std::string("mailbox/") + name + ".wml", "S: x\r\n\r\n");
    LineFiles files(fs);
    fs.bytes_in_memory = c.box_in_memory;
    BoxReader reader(files, Folder{"x.box", "A"});
    ASSERT_TRUE(reader.seek_mail_list());
    fs.bytes_in_memory = c.mails_in_memory;
    std::vector<std::string> read;
    while (!reader.at_end()) {
      ListedMail mail = reader.next_mail();
      read.push_back(mail.message.read_text_line());
      mail.message.close();
    }
    EXPECT_EQ(read, (std::vector<std::string>(3, "S: x"))) << c.what;
    EXPECT_EQ(fs.reading_started, c.started) << c.what;
  }
}

// A box file longer than one reading block, whose second block cannot be
// read: the failure met while reading ahead comes only after every mail whose
// entry was read before it, as many as a reading of one entry at a time gives.
// While reads come from the device, a file now and then is read in its turn
// without being read ahead (the 4th, then after 8, 16, 32 and 64 more): its
// reading tells whether the files are in memory again, and the files opened
// after that are no longer read ahead.
TEST(BoxReader, AFileNowAndThenIsNotReadAheadToTellWhenTheFilesAreInMemoryAgain) {
  struct Case {
    const char* what;
    bool in_memory_after_the_first;
    int last_started;  // the number of the last mail read ahead
  };
  const int mails = 130;
  const std::vector<int> asked = {4, 12, 28, 60, 124};
  const Case cases[] = {
      {"all from the device", false, mails},
      // Those opened ahead of the first asked one's turn are read ahead still.
      {"in memory again", true, asked.front() + static_cast<int>(BoxReader::entries_ahead)},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    std::string box = "[Box]\r\nTitle=A\r\n[Mails]\r\n";
    for (int i = 1; i <= mails; ++i) {
      box += "m" + std::to_string(i) + "=R\r\n";
      fs.write("mailbox/m" + std::to_string(i) + ".wml", "S: x\r\n\r\n");
    }
    fs.write("mailbox/x.box", box);
    fs.bytes_in_memory = false;
    LineFiles files(fs);
    BoxReader reader(files, Folder{"x.box", "A"});
    ASSERT_TRUE(reader.seek_mail_list());
    for (int i = 1; !reader.at_end(); ++i) {
      ListedMail mail = reader.next_mail();
      EXPECT_EQ(mail.message.read_text_line(), "S: x") << c.what << " " << i;
      mail.message.close();
      if (c.in_memory_after_the_first) fs.bytes_in_memory = true;
    }
    std::vector<std::string> expected;
    for (int i = 1; i <= c.last_started; ++i)
      if (std::find(asked.begin(), asked.end(), i) == asked.end())
        expected.push_back(".\\mailbox\\m" + std::to_string(i) + ".wml");
    EXPECT_EQ(fs.reading_started, expected) << c.what;
  }
}

TEST(BoxReader, ABoxFileThatFailsAheadGivesEveryMailBeforeTheFailureFirst) {
  std::string box = "[Box]\r\nTitle=A\r\n[Mails]\r\n";
  while (box.size() < 70000) box += "m1=R\r\n";
  auto failing = [&](MemoryFileSystem& fs) {
    fs.write("mailbox/x.box", box);
    fs.write("mailbox/m1.wml", "Subject: one\r\n\r\n");
    fs.before_call = [&fs, reads = 0](testing::Call call, const SjisString& name) mutable {
      if (call == testing::Call::read && name.ends_with("x.box") && ++reads == 2)
        raise_failure(error::device_failure, name);
    };
  };
  int entries_read = 0;
  {
    MemoryFileSystem fs;
    failing(fs);
    LineFiles files(fs);
    BoxReader reader(files, Folder{"x.box", "A"});
    ASSERT_TRUE(reader.seek_mail_list());
    EXPECT_EQ(error_of([&] {
                for (;;) {
                  reader.next_entry_line();
                  ++entries_read;
                }
              }),
              53);
  }
  ASSERT_GT(entries_read, 1000);
  MemoryFileSystem fs;
  failing(fs);
  LineFiles files(fs);
  BoxReader reader(files, Folder{"x.box", "A"});
  ASSERT_TRUE(reader.seek_mail_list());
  int given = 0;
  EXPECT_EQ(error_of([&] {
              while (!reader.at_end()) {
                ListedMail mail = reader.next_mail();
                ASSERT_EQ(mail.message.read_text_line(), "Subject: one");
                mail.message.close();
                ++given;
              }
            }),
            53);
  EXPECT_EQ(given, entries_read);
}

TEST(BoxReader, AMissingBoxFileFailsBeforeAnyOfItsLines) {
  MemoryFileSystem fs;
  LineFiles files(fs);
  Failure failure = failure_of([&] { BoxReader(files, Folder{"gone.box", "gone"}); });
  EXPECT_EQ(failure.number(), 63);
  EXPECT_EQ(failure.file(), ".\\mailbox\\gone.box");
  EXPECT_EQ(failure.line(), 0u);
}

}  // namespace
}  // namespace mail2ren
