#include "store/catalogue.h"

#include <gtest/gtest.h>

#include "support/memory_file_system.h"
#include "text/failure.h"

namespace mail2ren {
namespace {

using testing::MemoryFileSystem;

TEST(FolderTable, AFailureIsPlacedInTheFileWhereItsCauseStands) {
  const std::string profile = ".\\mailbox\\almail.prf";
  std::string fifty_one;
  for (int i = 1; i <= 51; ++i) fifty_one += "UserBox" + std::to_string(i) + "=a.box\r\n";
  struct Case {
    const char* what;
    std::string profile;
    std::string a_box;
    int error;
    std::string file;
    unsigned line;
  };
  const Case cases[] = {
      {"a 51st folder", "[AL-Mail]\r\nVersion=1\r\n" + fifty_one, "x\r\nTitle=a\r\n", 9, profile, 53},
      {"a box name with a directory part", "[AL-Mail]\r\nUserBox1=a.box\r\nUserBox2=..\\b.box\r\n", "x\r\nTitle=a\r\n",
       55, profile, 3},
      {"a box file of one line", "UserBox1=a.box\r\n", "[Box]\r\n", 54, ".\\mailbox\\a.box", 2},
      {"a box file named in another case", "UserBox1=A.box\r\n", "x\r\nTitle=a\r\n", 63, ".\\mailbox\\A.box", 0},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    fs.write("mailbox/almail.prf", c.profile);
    fs.write("mailbox/default.box", "[Box]\r\nTitle=Inbox\r\n[Mails]\r\n");
    fs.write("mailbox/a.box", c.a_box);
    LineFiles files(fs);
    try {
      build_folder_table(files);
      ADD_FAILURE() << c.what << ": no failure";
    } catch (const Failure& f) {
      EXPECT_EQ(f.number(), c.error) << c.what;
      EXPECT_EQ(f.file(), c.file) << c.what;
      EXPECT_EQ(f.line(), c.line) << c.what;
    }
  }
}

}  // namespace
}  // namespace mail2ren
