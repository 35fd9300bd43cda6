#include "store/box_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/failures.h"
#include "support/memory_file_system.h"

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

}  // namespace
}  // namespace mail2ren
