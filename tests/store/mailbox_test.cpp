#include "store/mailbox.h"

#include <gtest/gtest.h>

#include "support/failures.h"

namespace mail2ren::mailbox {
namespace {

using testing::error_of;

TEST(BareFileName, RefusesEveryDirectoryPart) {
  struct Case {
    std::string name;
    bool bare;
  };
  const Case cases[] = {
      {"33B7CEA9", true}, {"", true},       {".hidden", true}, {"a.b", true},
      {".", false},       {"..", false},    {"a\\b", false},   {"a/b", false},
      {"c:x", false},     {"\x83\x5C", true},  // ソ: its second byte is not a separator
      {"\x81/x", false},  // not a character: the file system sees a "/"
  };
  for (const Case& c : cases) EXPECT_EQ(is_bare_file_name(c.name), c.bare) << c.name;
}

TEST(MailEntry, NameBeforeTheFirstEqualsAndTheMarkAfterIt) {
  struct Case {
    std::string line;
    std::string name;
    bool marked;
  };
  const Case cases[] = {
      {"33B7CEA9=C", "33B7CEA9", true},
      {"33B7CEA9=R", "33B7CEA9", false},
      {"33B7CEA9=", "33B7CEA9", false},
      {"a=b=C", "a", false},  // only the byte right after the first "=" marks
      {"=C", "", true},
      {"x=c", "x", false},  // the flag is case-sensitive
  };
  for (const Case& c : cases) {
    MailEntry entry = parse_mail_entry(c.line);
    EXPECT_EQ(entry.name, c.name) << c.line;
    EXPECT_EQ(entry.marked, c.marked) << c.line;
  }
}

TEST(MailEntry, AnEntryWithoutEqualsOrWithADirectoryPartIsRefused) {
  EXPECT_EQ(error_of([] { parse_mail_entry("33B7CEA9"); }), 5);
  EXPECT_EQ(error_of([] { parse_mail_entry(""); }), 5);
  EXPECT_EQ(error_of([] { parse_mail_entry("..\\secret=C"); }), 55);
  EXPECT_EQ(error_of([] { parse_mail_entry("a/b=C"); }), 55);
  EXPECT_EQ(error_of([] { parse_mail_entry("..=C"); }), 55);
}

TEST(MailboxNames, EveryFileLiesInTheMailboxDirectory) {
  EXPECT_EQ(profile_path(), ".\\mailbox\\almail.prf");
  EXPECT_EQ(box_file_path("work.box"), ".\\mailbox\\work.box");
  EXPECT_EQ(message_file_path("33B7CEA9"), ".\\mailbox\\33B7CEA9.wml");
}

TEST(MailboxNames, AReplacementLiesBesideItsBoxFileUnderANameOfItsOwn) {
  EXPECT_EQ(replacement_box_path(".\\mailbox\\work.box", 0x1234),
            ".\\mailbox\\work.box.mail2ren-0000000000001234.tmp");
  EXPECT_EQ(replacement_box_path("/data/real.box", 0xFEDCBA9876543210), "/data/real.box.mail2ren-fedcba9876543210.tmp");
  // Each replaced file has its own.
  EXPECT_NE(replacement_box_path(".\\mailbox\\a.box", 1), replacement_box_path(".\\mailbox\\a.box", 2));
}

}  // namespace
}  // namespace mail2ren::mailbox
