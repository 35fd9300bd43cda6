/*
 * Checks which names and states the opening, deleting and replacing calls refuse, and with which
 * error number. Most tests build a scratch directory, run LineFiles over the real file system and
 * turn each raised failure into its number through error_of. Names with double-byte characters go
 * to an in-memory file system instead, and the last test works on the file system directly, below
 * LineFiles. State carries over between calls: an open reader blocks its file until it is closed.
 */
#include "lines/line_files.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "support/failures.h"
#include "support/memory_file_system.h"
#include "support/temp_dir.h"
#include "text/failure.h"

namespace mail2ren {
namespace {

using testing::Call;
using testing::MemoryFileSystem;
using testing::TempDir;

using testing::error_of;
using testing::failure_of;

TEST(LineFilesOpen, RaisesTheNumbersTheDialogueTests) {
  TempDir dir;
  dir.write("exists", "x\r\n");
  LineFiles files(real_file_system());
  struct Case {
    const char* what;
    std::function<void()> action;
    int error;
  };
  // The actions hold references to files and dir and run only in the loop below, so building the
  // table touches no file.
  const Case cases[] = {
      {"empty name", [&] { files.open_for_reading(""); }, 55},
      {"name of 256 bytes", [&] { files.open_for_writing(std::string(256, 'n')); }, 55},
      {"a question mark", [&] { files.open_for_writing(dir.name("a?")); }, 55},
      {"a star", [&] { files.open_for_appending(dir.name("a*")); }, 55},
      {"missing file", [&] { files.open_for_reading(dir.name("missing")); }, 63},
      {"missing file in a missing directory", [&] { files.open_for_reading(dir.name("no/missing")); }, 63},
      {"writing over an existing file", [&] { files.open_for_writing(dir.name("exists")); }, 64},
      {"creating in a missing directory", [&] { files.open_for_writing(dir.name("no/new")); }, 55},
      {"deleting a missing file", [&] { files.delete_file(dir.name("missing")); }, 63},
      {"deleting with an empty name", [&] { files.delete_file(""); }, 55},
      {"reading a directory", [&] { files.open_for_reading(dir.name("")); }, 75},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.action), c.error) << c.what;

  // While this reader is open its name is taken, so both a second open and a delete raise 52.
  // Closing it lifts that, which the successful delete further down relies on.
  LineReader reader = files.open_for_reading(dir.name("exists"));
  EXPECT_EQ(error_of([&] { files.open_for_reading(dir.name("exists")); }), 52);
  EXPECT_EQ(error_of([&] { files.delete_file(dir.name("exists")); }), 52);
  reader.close();
  reader.close();  // a closed file closes again without a word
  EXPECT_EQ(error_of([&] { reader.read_text_line(); }), 50);
  EXPECT_EQ(error_of([&] { reader.at_end(); }), 50);
  files.delete_file(dir.name("exists"));
  // Writing refuses an existing file with 64, as the table shows, so this succeeds only because
  // the file was deleted just before.
  LineWriter writer = files.open_for_writing(dir.name("exists"));
  writer.close();
  EXPECT_EQ(error_of([&] { writer.write_text_line({"x"}); }), 50);
}

TEST(LineFilesOpen, ANameHoldingAControlByteIs55WhereverItStands) {
  TempDir dir;
  dir.write("kept", "x\r\n");
  LineFiles files(real_file_system());
  // Names holding a NUL are given with their length, as a plain literal would end at it: "kept",
  // the NUL and ".ren" make 4 + 1 + 4 = 9 bytes.
  const std::string names[] = {
      std::string("kept\0.ren", 9),  // the NUL would leave "kept" to the file system
      "a\tb",
      "a\x1b[Db",                       // an arrow key
      "\x1f",
      "\x83\x41\x1b",                 // after a whole character
      std::string("\x81\0", 2),        // after a lead byte: no character ends below 0x40
      "\x81\x1b",
  };
  for (const std::string& name : names) {
    EXPECT_EQ(error_of([&] { files.open_for_writing(dir.name(name)); }), 55) << name;
    EXPECT_EQ(error_of([&] { files.open_for_appending(dir.name(name)); }), 55) << name;
    EXPECT_EQ(error_of([&] { files.open_for_reading(dir.name(name)); }), 55) << name;
    EXPECT_EQ(error_of([&] { files.delete_file(dir.name(name)); }), 55) << name;
  }
  // The refused calls must also leave no trace: the file whose name is the part before the NUL
  // keeps its bytes, and no file with a tab in its name was created.
  EXPECT_EQ(dir.read("kept"), "x\r\n");
  EXPECT_FALSE(dir.exists("a\tb"));

  // Characters whose second byte looks like a sign are names like any other
  // (on files of their own, as a test directory's name need not be CP932).
  MemoryFileSystem fs;
  LineFiles memory_files(fs);
  // The second byte of the first name is 0x5C, a backslash when read alone, and that of the second
  // is 0x40, the lowest that can end a character.
  for (const std::string& name : {std::string("\x83\x5C"), std::string("\x81\x40x"), std::string("\x88\x9F")}) {
    memory_files.open_for_writing(name).close();
    EXPECT_TRUE(fs.has(name)) << name;
    memory_files.delete_file(name);
  }
}

TEST(ReplaceFile, PutsTheNewFileInTheOldOnesPlace) {
  TempDir dir;
  dir.write("box", "old");
  FileSystem& fs = real_file_system();
  // Both files are still open when replace is called, since it takes the two handles as well as
  // the two names.
  std::unique_ptr<File> old = fs.open_for_reading(dir.name("box"));
  std::unique_ptr<File> replacement = fs.create_replacement(dir.name("box.new"));
  replacement->write_all("new");
  fs.replace(*replacement, dir.name("box.new"), *old, dir.name("box"));
  EXPECT_EQ(dir.read("box"), "new");
  EXPECT_FALSE(dir.exists("box.new"));
}

}  // namespace
}  // namespace mail2ren
