#include "driver/target_file.h"

#include <gtest/gtest.h>

#include "driver/dialogue_support.h"
#include "support/sjis.h"

namespace mail2ren {
namespace {

using namespace mail2ren::testing;

const std::string dot_refused = sjis("ファイルの指定が間違っています。入れ直してください。\n");
const std::string bad_name = sjis("\nファイルの記述に間違いがあります。\nパスやファイル名をチェックしてください。\n");

/// Folder 1 converted into the typed name, then 99 at the purge-free menu.
DialogueRun convert_work_into(MemoryFileSystem& fs, const std::string& typed) {
  return run_dialogue(fs, "1\n" + typed + "\nn99\n");
}

TEST(TargetFileNaming, TypedNamesLandWhereTheDialogueSays) {
  struct Case {
    std::string typed;
    std::string file;  // where the cards land, "/"-separated
  };
  const Case cases[] = {
      {"", "tomoko.ren"},
      {"out", "out.ren"},
      {"  out", "out.ren"},
      {sjis("　out"), "out.ren"},
      {"out ", "out .ren"},  // trailing spaces stay part of the name
      {"   ", "tomoko.ren"},
      {".hidden", ".hidden.ren"},
      {"sub\\out", "sub/out.ren"},
      {"..\\x.y", "../x.y.ren"},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    write_small_store(fs);
    fs.add_directory("sub");
    fs.add_directory("..");
    DialogueRun run = convert_work_into(fs, c.typed);
    EXPECT_EQ(run.status, 0) << c.typed;
    std::optional<std::string> cards = fs.read(c.file);
    ASSERT_TRUE(cards.has_value()) << c.typed << " -> " << c.file;
    EXPECT_TRUE(cards->starts_with("#S\r\n")) << c.typed;
  }
}

TEST(TargetFileNaming, ADotAfterTheFirstByteAsksAgainAndKeepsTheRememberedName) {
  for (const std::string typed : {"out.txt", "out.", "a.b"}) {
    MemoryFileSystem fs;
    write_small_store(fs);
    DialogueRun run = run_dialogue(fs, "1\n" + typed + "\nout\nn99\n");
    EXPECT_TRUE(contains(run.output, dot_refused)) << typed;
    EXPECT_TRUE(fs.has("out.ren")) << typed;
  }
}

TEST(TargetFileRecovery, AnUnusableNameClearsTheRememberedTarget) {
  struct Case {
    std::string typed;
  };
  // A missing directory, a wildcard, a name too long for the file system.
  const Case cases[] = {{"nodir\\out"}, {"a?b"}, {"a*b"}, {std::string(260, 'n')}};
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    write_small_store(fs);
    // The first pass names a file that works, the second an unusable one;
    // Enter then creates the default file instead of appending.
    DialogueRun run = run_dialogue(fs, "1\nfirst\nn1\n" + c.typed + "\n\nn99\n");
    EXPECT_EQ(run.status, 0) << c.typed;
    EXPECT_TRUE(contains(run.output, bad_name)) << c.typed;
    EXPECT_TRUE(contains(run.output, sjis("省略時は tomoko.ren をつくります。"))) << c.typed;
    EXPECT_TRUE(fs.has("tomoko.ren")) << c.typed;
  }
}

TEST(TargetFileRecovery, EnterAppendsToTheLastNameAndAnExistingNameGetsNewCards) {
  MemoryFileSystem fs;
  write_small_store(fs);
  fs.write("out.ren", "old cards\r\n");
  DialogueRun run = run_dialogue(fs, "1\nout\nn1\n\nn99\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(contains(run.output, sjis("省略時は .\\out.renに追加します。")));
  const std::string cards = fs.read("out.ren").value_or("");
  EXPECT_FALSE(contains(cards, "old cards"));
  // Two passes over the same folder: every card twice.
  std::size_t first = cards.find("#S\r\n#T");
  std::size_t records = 0;
  for (std::size_t p = first; p != std::string::npos; p = cards.find("#S\r\n", p + 1)) ++records;
  EXPECT_EQ(records, 4u);
}

TEST(TargetFileRecovery, AFailureAfterTheRecoveryIsNotRecovered) {
  MemoryFileSystem fs;
  write_small_store(fs);
  fs.fail_every(Call::open_for_appending, 73);
  DialogueRun run = run_dialogue(fs, "1\nout\nn1\n\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(contains(run.output, "]:" + sjis("エラー") + "[73]"));
}

}  // namespace
}  // namespace mail2ren
