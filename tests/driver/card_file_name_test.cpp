// Card file names from the command line, and an existing card file kept
// aside under the first free numbered name, never deleted.

#include "driver/card_file.h"

#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "support/failures.h"
#include "support/memory_file_system.h"

namespace mail2ren {
namespace {

using testing::MemoryFileSystem;

TEST(CardFileName, ACommandLineNameIsCompletedAsATypedOneButKeepsAFinalRen) {
  // "/" separates directories where the platform says so (POSIX).
  const std::string here = name_has_directory_part("a/b") ? "" : ".\\";
  const std::pair<std::string, std::string> cases[] = {
      {"x", ".\\x.ren"},         {"x.ren", ".\\x.ren"},             {"x.txt", ".\\x.txt.ren"},
      {"x.REN", ".\\x.REN.ren"}, {"sub\\x", "sub\\x.ren"},          {"sub/x.ren", here + "sub/x.ren"},
      {"/srv/x", here + "/srv/x.ren"}, {"c:x", "c:x.ren"},         {".ren", ".\\.ren"},
  };
  for (const auto& [given, full] : cases) EXPECT_EQ(card_file_name_for(given), full) << given;
}

TEST(KeepExistingCardFile, TheOldFileTakesTheFirstFreeNumber) {
  struct Case {
    std::vector<std::string> before;  // files that exist
    std::string name;
    std::string kept;  // where the old file goes; "" when nothing moves
  };
  const Case cases[] = {
      {{}, "tomoko.ren", ""},
      {{"tomoko.ren"}, "tomoko.ren", "tomoko.1.ren"},
      {{"tomoko.ren", "tomoko.1.ren"}, "tomoko.ren", "tomoko.2.ren"},
      {{"tomoko.ren", "tomoko.1.ren", "tomoko.3.ren"}, "tomoko.ren", "tomoko.2.ren"},
      {{"out"}, "out", "out.1"},
      {{"out", "out.1"}, "out", "out.2"},
      {{"sub/x.ren"}, "sub\\x.ren", "sub/x.1.ren"},
      {{"tomoko.1.ren"}, "tomoko.ren", ""},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    for (const std::string& f : c.before) fs.write(f, "cards of " + f);
    LineFiles files(fs);
    keep_existing_card_file(files, c.name);
    EXPECT_FALSE(fs.has(c.name)) << c.name;
    if (!c.kept.empty()) {
      EXPECT_EQ(fs.read(c.kept), "cards of " + c.before[0]) << c.name;
    }
    // Every other file stays as it was.
    for (std::size_t i = 1; i < c.before.size(); ++i) EXPECT_EQ(fs.read(c.before[i]), "cards of " + c.before[i]);
    EXPECT_EQ(fs.file_names().size(), c.before.size()) << c.name;
  }
}

TEST(KeepExistingCardFile, ADirectoryOfThatNameIsLeftWhereItIs) {
  MemoryFileSystem fs;
  fs.add_directory("tomoko.ren");
  LineFiles files(fs);
  keep_existing_card_file(files, ".\\tomoko.ren");
  EXPECT_TRUE(fs.exists(".\\tomoko.ren"));
  EXPECT_FALSE(fs.exists(".\\tomoko.1.ren"));
}

TEST(KeepExistingCardFile, AFailedRenameLeavesTheOldFileInPlace) {
  MemoryFileSystem fs;
  fs.write("tomoko.ren", "old cards");
  fs.fail_every(testing::Call::rename_without_replacing, error::access_denied);
  LineFiles files(fs);
  testing::expect_failure(error::access_denied, [&] { keep_existing_card_file(files, ".\\tomoko.ren"); });
  EXPECT_EQ(fs.read("tomoko.ren"), "old cards");
}

}  // namespace
}  // namespace mail2ren
