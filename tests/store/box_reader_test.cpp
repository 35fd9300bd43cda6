#include "store/box_reader.h"

#include <gtest/gtest.h>

#include "support/failures.h"
#include "support/memory_file_system.h"
#include "text/failure.h"

namespace mail2ren {
namespace {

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
