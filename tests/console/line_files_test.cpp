#include "console/line_files.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/failures.h"
#include "support/temp_dir.h"
#include "text/failure.h"

namespace mail2ren {
namespace {

using testing::TempDir;

using testing::error_of;

/// Every line an at_end loop reads, then whether read_text_line still finds one.
std::vector<std::string> lines_of(const std::string& bytes, std::string* left_over = nullptr) {
  TempDir dir;
  dir.write("f", bytes);
  LineFiles files;
  files.open_for_reading(1, dir.name("f"));
  std::vector<std::string> lines;
  while (!files.at_end(1)) lines.push_back(files.read_text_line(1));
  if (left_over) *left_over = files.at_end_exactly(1) ? "<end>" : files.read_text_line(1);
  return lines;
}

TEST(ReadTextLine, SplitsLinesAsTheStoredFilesNeed) {
  using Lines = std::vector<std::string>;
  struct Case {
    std::string bytes;
    Lines lines;
    std::string left_over;
  };
  const Case cases[] = {
      {"A\r\nB\nC", {"A", "B\nC"}, "<end>"},
      {"A\r\n\x1a", {"A"}, ""},       // the final mark is a line end of its own
      {"A\r\nB", {"A"}, "B"},         // the last single byte is left to read_text_line
      {"A\rB\r\n", {"A", "B"}, "<end>"},
      {std::string("a\0b\r\n", 5), {"ab"}, "<end>"},
      {"a\x1a" "b\r\nc\r\n", {"a\x1a" "b", "c"}, "<end>"},
      {"\r\n\r\nx\r\n", {"", "", "x"}, "<end>"},
      {"last\r", {"last"}, "<end>"},
      {"", {}, "<end>"},
      {"x", {}, "x"},
  };
  for (const Case& c : cases) {
    std::string left;
    EXPECT_EQ(lines_of(c.bytes, &left), c.lines) << c.bytes;
    EXPECT_EQ(left, c.left_over) << c.bytes;
  }
}

TEST(ReadTextLine, LinesAndLineEndsMaySpanTheReadBlocks) {
  const std::size_t block = 64 * 1024;
  for (std::size_t first : {block - 2, block - 1, block, block + 1}) {
    std::string bytes = std::string(first, 'a') + "\r\n" + std::string(3 * block, 'b') + "\r\nend\r\n";
    EXPECT_EQ(lines_of(bytes), (std::vector<std::string>{std::string(first, 'a'), std::string(3 * block, 'b'), "end"}))
        << first;
  }
}

TEST(ReadTextLine, ReadingPastTheEndIs54) {
  TempDir dir;
  dir.write("f", "A\r\n");
  LineFiles files;
  files.open_for_reading(1, dir.name("f"));
  EXPECT_EQ(files.read_text_line(1), "A");
  EXPECT_TRUE(files.at_end(1));
  EXPECT_EQ(error_of([&] { files.read_text_line(1); }), 54);
}

TEST(LineFilesOpen, RaisesTheNumbersTheDialogueTests) {
  TempDir dir;
  dir.write("exists", "x\r\n");
  LineFiles files;
  struct Case {
    const char* what;
    std::function<void()> action;
    int error;
  };
  const Case cases[] = {
      {"number 0", [&] { files.open_for_reading(0, dir.name("exists")); }, 50},
      {"number 256", [&] { files.open_for_writing(256, dir.name("new")); }, 50},
      {"empty name", [&] { files.open_for_reading(1, ""); }, 55},
      {"name of 256 bytes", [&] { files.open_for_writing(1, std::string(256, 'n')); }, 55},
      {"a question mark", [&] { files.open_for_writing(1, dir.name("a?")); }, 55},
      {"a star", [&] { files.open_for_appending(1, dir.name("a*")); }, 55},
      {"missing file", [&] { files.open_for_reading(1, dir.name("missing")); }, 63},
      {"missing file in a missing directory", [&] { files.open_for_reading(1, dir.name("no/missing")); }, 63},
      {"writing over an existing file", [&] { files.open_for_writing(1, dir.name("exists")); }, 64},
      {"creating in a missing directory", [&] { files.open_for_writing(1, dir.name("no/new")); }, 55},
      {"deleting a missing file", [&] { files.delete_file(dir.name("missing")); }, 63},
      {"deleting with an empty name", [&] { files.delete_file(""); }, 55},
      {"reading a directory", [&] { files.open_for_reading(1, dir.name("")); }, 75},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.action), c.error) << c.what;

  files.open_for_reading(1, dir.name("exists"));
  EXPECT_EQ(error_of([&] { files.open_for_reading(1, dir.name("exists")); }), 52);
  EXPECT_EQ(error_of([&] { files.delete_file(dir.name("exists")); }), 52);
  files.close_file(1);
  files.close_file(1);  // an unused number is ignored
  EXPECT_EQ(error_of([&] { files.close_file(300); }), 50);
  files.delete_file(dir.name("exists"));
  files.open_for_writing(1, dir.name("exists"));
}

TEST(WriteTextLine, JoinsItemsAndEndsLinesWithCrLf) {
  TempDir dir;
  LineFiles files;
  files.open_for_writing(3, dir.name("out"));
  files.write_text_line(3, {"#K", "value", "  tag"});
  files.write_text_line(3, {"no end"}, false);
  files.write_text_line(3, {""});
  files.close_all_files();
  EXPECT_EQ(dir.read("out"), "#Kvalue  tag\r\nno end\r\n");
  EXPECT_FALSE(files.is_open(3));
}

TEST(WriteTextLine, AppendingReplacesAFinalEndOfFileMark) {
  struct Case {
    std::string before;
    std::string after;
  };
  const Case cases[] = {
      {"old\r\n\x1a", "old\r\nnew\r\n"},
      {"old\r\n", "old\r\nnew\r\n"},
      {"\x1a" "old\r\n", "\x1a" "old\r\nnew\r\n"},
      {"", "new\r\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("card", c.before);
    LineFiles files;
    files.open_for_appending(3, dir.name("card"));
    files.write_text_line(3, {"new"});
    files.close_file(3);
    EXPECT_EQ(dir.read("card"), c.after);
  }
  TempDir dir;
  LineFiles files;
  files.open_for_appending(3, dir.name("created"));
  files.close_file(3);
  EXPECT_TRUE(dir.exists("created"));
}

TEST(WriteTextLine, WhatWasWrittenIsInTheFileAfterTheFilesAreClosed) {
  TempDir dir;
  std::string expected;
  {
    LineFiles files;
    files.open_for_writing(3, dir.name("big"));
    for (int i = 0; i < 20000; ++i) {
      files.write_text_line(3, {"line ", std::to_string(i)});
      expected += "line " + std::to_string(i) + "\r\n";
    }
  }  // the destructor closes the file
  EXPECT_EQ(dir.read("big"), expected);
}

TEST(ReplaceFile, PutsTheNewFileInTheOldOnesPlace) {
  TempDir dir;
  dir.write("box", "old");
  dir.write("box.new", "new");
  LineFiles files;
  files.replace_file(dir.name("box.new"), dir.name("box"));
  EXPECT_EQ(dir.read("box"), "new");
  EXPECT_FALSE(dir.exists("box.new"));
}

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

}  // namespace
}  // namespace mail2ren
