#include "conversion/converted_mails.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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

TEST(ConvertedMails, KnowsExactlyTheNamesAdded) {
  ConvertedMails mails;
  for (const char* name : {"33B7CEA9", "a", "ab", "", "a\nb", "33B7CEA9"}) mails.add(name, file(1));
  mails.seal();
  EXPECT_EQ(mails.size(), 6u);
  EXPECT_EQ(mails.distinct_names(), 5u);
  for (const char* name : {"33B7CEA9", "a", "ab", "", "a\nb"}) EXPECT_TRUE(mails.contains(name)) << name;
  for (const char* name : {"33B7CEA", "33B7CEA9 ", "b", "a\n", "abc"}) EXPECT_FALSE(mails.contains(name)) << name;
}

TEST(ConvertedMails, AMessageFileIsUnchangedOnlyAsTheVeryFileConverted) {
  ConvertedMails mails;
  mails.add("m1", file(10, 100, 5));
  mails.add("m2", file(11, 200, 6));
  // Listed twice and read in two states: either is in the card file.
  mails.add("m3", file(12, 300, 7));
  mails.add("m3", file(12, 310, 8));
  mails.seal();
  struct Case {
    std::string name;
    FileIdentity now;
    bool unchanged;
  };
  FileIdentity other_device = file(10, 100, 5);
  other_device.device = 2050;
  // Rewritten in place with its size and modification time put back: only
  // the change time tells.
  FileIdentity covered = file(10, 100, 5);
  covered.changed = 77;
  const Case cases[] = {
      {"m1", file(10, 100, 5), true},  {"m1", file(10, 101, 5), false},  // grown
      {"m1", file(10, 100, 9), false},                                    // rewritten, same size
      {"m1", file(99, 100, 5), false},                                    // another file put in its place
      {"m1", other_device, false},     {"m2", file(10, 100, 5), false},  // another mail's file
      {"m1", covered, false},
      {"m3", file(12, 300, 7), true},  {"m3", file(12, 310, 8), true},   {"m3", file(12, 305, 7), false},
      {"m4", file(10, 100, 5), false},  // never converted
  };
  for (const Case& c : cases) EXPECT_EQ(mails.unchanged(c.name, c.now), c.unchanged) << c.name << " " << c.now.size;
  // A second name says nothing of the bytes.
  FileIdentity relinked = file(10, 100, 5);
  relinked.links = 2;
  EXPECT_TRUE(mails.unchanged("m1", relinked));
}

TEST(ConvertedMails, EveryNameHasOnePlace) {
  ConvertedMails mails;
  for (const char* name : {"b", "a", "b", "c"}) mails.add(name, file(1));
  mails.seal();
  ASSERT_TRUE(mails.place_of("a") && mails.place_of("b") && mails.place_of("c"));
  EXPECT_NE(*mails.place_of("a"), *mails.place_of("b"));
  EXPECT_NE(*mails.place_of("b"), *mails.place_of("c"));
  for (const char* name : {"a", "b", "c"}) EXPECT_LT(*mails.place_of(name), mails.size());
  EXPECT_FALSE(mails.place_of("d"));
}

TEST(ConvertedMails, AHundredThousandMailsStaySmallAndSearchable) {
  ConvertedMails mails;
  for (int i = 0; i < 100000; ++i) mails.add(std::to_string(i * 7), file(static_cast<std::uint64_t>(i)));
  mails.seal();
  EXPECT_TRUE(mails.contains("699993"));
  EXPECT_FALSE(mails.contains("699994"));
  EXPECT_TRUE(mails.unchanged("699993", file(99999)));
  EXPECT_FALSE(mails.unchanged("699993", file(99998)));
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
    EXPECT_EQ(mails.distinct_names(), 10000u) << c.what;
    for (int i : {0, 4095, 4096, 8191, 8192, 9999}) {
      EXPECT_TRUE(mails.unchanged(std::to_string(i), file(static_cast<std::uint64_t>(i)))) << c.what << " " << i;
      EXPECT_FALSE(mails.unchanged(std::to_string(i), file(static_cast<std::uint64_t>(i) + 1))) << c.what << " " << i;
    }
    EXPECT_FALSE(mails.contains("10000")) << c.what;
    // Nothing of the spill is left under any name.
    EXPECT_TRUE(fs.file_names().empty()) << c.what;
  }
}

TEST(ConvertedMails, ASpillThatCannotBeReadBackIsAFailureNotAShorterList) {
  testing::MemoryFileSystem fs;
  fs.add_directory("mailbox");
  ConvertedMails mails(fs.create_scratch(".\\mailbox\\inbox.box"));
  for (int i = 0; i < 5000; ++i) mails.add(std::to_string(i), file(static_cast<std::uint64_t>(i)));
  fs.fail_every(testing::Call::read_at, error::device_failure);
  try {
    mails.seal();
    FAIL() << "sealed";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.number(), error::device_failure);
  }
}

// A name listed again thousands of mails later, in another block of the
// spill, is still one name with both its states, and every place stands
// for its own name, on either side of a block's end.
TEST(ConvertedMails, MailsFarApartAreOneSequence) {
  testing::MemoryFileSystem fs;
  fs.add_directory("mailbox");
  ConvertedMails mails(fs.create_scratch(".\\mailbox\\inbox.box"));
  constexpr int count = 9000;
  for (int i = 0; i < count; ++i) mails.add("m" + std::to_string(i), file(static_cast<std::uint64_t>(i)));
  for (int i = 0; i < count; i += 1000) mails.add("m" + std::to_string(i), file(static_cast<std::uint64_t>(i), 7));
  mails.seal();
  EXPECT_EQ(mails.size(), static_cast<std::size_t>(count + count / 1000));
  EXPECT_EQ(mails.distinct_names(), static_cast<std::size_t>(count));
  std::vector<bool> taken(mails.size(), false);
  for (int i = 0; i < count; ++i) {
    const std::string name = "m" + std::to_string(i);
    ASSERT_TRUE(mails.unchanged(name, file(static_cast<std::uint64_t>(i)))) << name;
    EXPECT_EQ(mails.unchanged(name, file(static_cast<std::uint64_t>(i), 7)), i % 1000 == 0) << name;
    EXPECT_FALSE(mails.unchanged(name, file(static_cast<std::uint64_t>(i + 1)))) << name;
    const std::optional<std::size_t> place = mails.place_of(name);
    ASSERT_TRUE(place && *place < mails.size()) << name;
    EXPECT_FALSE(taken[*place]) << name;
    taken[*place] = true;
  }
}

}  // namespace
}  // namespace mail2ren
