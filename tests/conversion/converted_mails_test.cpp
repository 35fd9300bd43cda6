#include "conversion/converted_mails.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "conversion/mail_digest.h"
#include "support/memory_file_system.h"
#include "text/failure.h"

namespace mail2ren {
namespace {

FileIdentity file(std::uint64_t inode, std::uint64_t size = 100, std::int64_t modified = 5) {
  FileIdentity id;
  id.device = 2049;
  id.file = inode;
  id.size = size;
  id.modified = modified;
  return id;
}

/// Every mail the reader gives, in order.
std::vector<ConvertedMail> read_back(const ConvertedMails& mails) {
  std::vector<ConvertedMail> all;
  ConvertedMails::Reader reader = mails.read();
  while (const std::optional<ConvertedMail> mail = reader.next()) all.push_back(*mail);
  return all;
}

TEST(ConvertedMails, GivesBackEachMailInTheOrderAddedAsItsNameAndFile) {
  ConvertedMails mails;
  const char* const names[] = {"33B7CEA9", "a", "ab", "", "a\nb", "33B7CEA9"};
  std::uint64_t inode = 1;
  for (const char* name : names) mails.add(name, file(inode++));
  mails.seal();
  EXPECT_EQ(mails.size(), 6u);
  const std::vector<ConvertedMail> back = read_back(mails);
  ASSERT_EQ(back.size(), 6u);
  for (std::size_t i = 0; i < back.size(); ++i) {
    EXPECT_EQ(back[i].name, digest_of_name(names[i])) << i;
    EXPECT_EQ(back[i].file, digest_of_file(file(i + 1))) << i;
  }
  // Read again, from the start.
  EXPECT_EQ(read_back(mails).size(), 6u);
}

TEST(ConvertedMails, AMessageFileIsTheOneConvertedOnlyAsTheVeryFile) {
  // What a purge compares a message file with: every change a file can
  // show tells, a second name does not.
  FileIdentity other_device = file(10, 100, 5);
  other_device.device = 2050;
  // Rewritten in place with its size and modification time put back: only
  // the change time tells.
  FileIdentity covered = file(10, 100, 5);
  covered.changed = 77;
  FileIdentity relinked = file(10, 100, 5);
  relinked.links = 2;
  struct Case {
    const char* what;
    FileIdentity now;
    bool same;
  };
  const Case cases[] = {
      {"as it was", file(10, 100, 5), true},          {"grown", file(10, 101, 5), false},
      {"rewritten, same size", file(10, 100, 9), false}, {"another file in its place", file(99, 100, 5), false},
      {"on another device", other_device, false},     {"only its change time", covered, false},
      {"a second name", relinked, true},
  };
  ConvertedMails mails;
  mails.add("m1", file(10, 100, 5));
  mails.seal();
  const ConvertedMail converted = read_back(mails).at(0);
  for (const Case& c : cases) EXPECT_EQ(digest_of_file(c.now) == converted.file, c.same) << c.what;
}

// A folder's converted mails wait in the spill, a block at a time, and come
// back whole for the purge; a spill that refuses a block keeps the rest in
// memory and loses none.
TEST(ConvertedMails, ASpillGivesBackEveryMailWhateverItRefuses) {
  struct Case {
    const char* what;
    int failing_write;  // which write to the spill fails (0: none)
    int writes;         // of blocks, that reach the spill or fail
  };
  const Case cases[] = {{"every block taken", 0, 2}, {"the first refused", 1, 1}, {"the second refused", 2, 2}};
  for (const Case& c : cases) {
    testing::MemoryFileSystem fs;
    fs.add_directory("mailbox");
    int writes = 0;
    fs.before_call = [&](testing::Call kind, const SjisString&) {
      if (kind != testing::Call::write) return;
      if (++writes == c.failing_write) fs.fail_every(testing::Call::write, error::disk_full);
    };
    ConvertedMails mails(fs.create_scratch(".\\mailbox\\inbox.box"));
    for (int i = 0; i < 10000; ++i) mails.add(std::to_string(i), file(static_cast<std::uint64_t>(i)));
    EXPECT_EQ(writes, c.writes) << c.what;
    EXPECT_EQ(mails.size(), 10000u) << c.what;
    mails.seal();
    mails.seal();
    EXPECT_EQ(mails.size(), 10000u) << c.what;
    const std::vector<ConvertedMail> back = read_back(mails);
    ASSERT_EQ(back.size(), 10000u) << c.what;
    for (int i = 0; i < 10000; ++i) {
      ASSERT_EQ(back[static_cast<std::size_t>(i)].name, digest_of_name(std::to_string(i))) << c.what << " " << i;
      ASSERT_EQ(back[static_cast<std::size_t>(i)].file, digest_of_file(file(static_cast<std::uint64_t>(i))))
          << c.what << " " << i;
    }
    // Nothing of the spill is left under any name.
    EXPECT_TRUE(fs.file_names().empty()) << c.what;
  }
}

TEST(ConvertedMails, ASpillThatCannotBeReadBackIsAFailureNotAShorterList) {
  testing::MemoryFileSystem fs;
  fs.add_directory("mailbox");
  ConvertedMails mails(fs.create_scratch(".\\mailbox\\inbox.box"));
  for (int i = 0; i < 5000; ++i) mails.add(std::to_string(i), file(static_cast<std::uint64_t>(i)));
  mails.seal();
  fs.fail_every(testing::Call::read_at, error::device_failure);
  try {
    read_back(mails);
    FAIL() << "read back";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.number(), error::device_failure);
  }
}

}  // namespace
}  // namespace mail2ren
