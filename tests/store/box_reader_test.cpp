#include "store/box_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
