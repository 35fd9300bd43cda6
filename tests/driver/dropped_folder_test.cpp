#include "driver/dropped_folder.h"

#include <gtest/gtest.h>

#include "support/memory_file_system.h"
#include "support/sjis.h"

namespace mail2ren {
namespace {

using testing::MemoryFileSystem;
using testing::sjis;

const std::string note_start = sjis("mailbox の一つ上のフォルダで始めます: ");

// 表 ends in the byte of "\": a folder named so is no separator.
const std::string hyou = sjis("表");

TEST(DroppedFolder, TheFolderAboveTheMailboxTheMailboxOrAFileInItMeanTheFolderAbove) {
  struct Case {
    std::string word;
    std::string directory;  // "" for none
    bool noted;
  };
  const Case cases[] = {
      {"store", "store", false},
      {"store\\", "store", false},
      {"store/", "store", false},
      {"store\\mailbox", "store", true},
      {"store\\mailbox\\", "store", true},
      {"store\\mailbox\\almail.prf", "store", true},
      {"store\\mailbox\\inbox.box", "store", true},
      {"mailbox", ".", true},
      {"mailbox\\almail.prf", ".", true},
      {hyou, hyou, false},
      {hyou + "\\mailbox", hyou, true},
      {"other", "", false},                   // a folder without a mailbox
      {"other\\notes.txt", "", false},        // a file elsewhere
      {"store\\mailbox\\sub", "", false},     // a folder inside the mailbox
      {"missing", "", false},
      {"store\\mailbox\\missing.box", "", false},
      {"", "", false},
  };
  MemoryFileSystem files;
  files.write("store\\mailbox\\almail.prf", "");
  files.write("store\\mailbox\\inbox.box", "");
  files.add_directory("store\\mailbox\\sub");
  files.write("mailbox\\almail.prf", "");
  files.write(hyou + "\\mailbox\\almail.prf", "");
  files.write("other\\notes.txt", "");
  for (const Case& c : cases) {
    std::optional<DroppedFolder> dropped = dropped_folder({c.word}, files);
    if (c.directory.empty()) {
      EXPECT_FALSE(dropped) << c.word;
      continue;
    }
    ASSERT_TRUE(dropped) << c.word;
    EXPECT_EQ(dropped->directory, c.directory) << c.word;
    EXPECT_EQ(dropped->note, c.noted ? note_start + c.directory : "") << c.word;
  }
}

TEST(DroppedFolder, OnlyOneWordIsAFolder) {
  MemoryFileSystem files;
  files.write("store\\mailbox\\almail.prf", "");
  EXPECT_FALSE(dropped_folder({}, files));
  EXPECT_FALSE(dropped_folder({"store", "store"}, files));
  EXPECT_FALSE(dropped_folder({"-C", "store"}, files));
}

TEST(DroppedFolder, AMailboxFileIsNoMailboxDirectory) {
  MemoryFileSystem files;
  files.write("store\\mailbox", "");  // a file named mailbox
  EXPECT_FALSE(dropped_folder({"store"}, files));
  EXPECT_FALSE(dropped_folder({"store\\mailbox"}, files));
}

}  // namespace
}  // namespace mail2ren
