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
  LineFiles files(real_file_system());
  LineReader reader = files.open_for_reading(dir.name("f"));
  std::vector<std::string> lines;
  while (!reader.at_end()) lines.push_back(reader.read_text_line());
  if (left_over) *left_over = reader.at_end_exactly() ? "<end>" : reader.read_text_line();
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
  LineFiles files(real_file_system());
  LineReader reader = files.open_for_reading(dir.name("f"));
  EXPECT_EQ(reader.read_text_line(), "A");
  EXPECT_TRUE(reader.at_end());
  EXPECT_EQ(error_of([&] { reader.read_text_line(); }), 54);
}

TEST(LineFilesOpen, RaisesTheNumbersTheDialogueTests) {
  TempDir dir;
  dir.write("exists", "x\r\n");
  LineFiles files(real_file_system());
  struct Case {
    const char* what;
    std::function<void()> action;
    int error;
  };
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

  LineReader reader = files.open_for_reading(dir.name("exists"));
  EXPECT_EQ(error_of([&] { files.open_for_reading(dir.name("exists")); }), 52);
  EXPECT_EQ(error_of([&] { files.delete_file(dir.name("exists")); }), 52);
  reader.close();
  reader.close();  // a closed file closes again without a word
  EXPECT_EQ(error_of([&] { reader.read_text_line(); }), 50);
  EXPECT_EQ(error_of([&] { reader.at_end(); }), 50);
  files.delete_file(dir.name("exists"));
  LineWriter writer = files.open_for_writing(dir.name("exists"));
  writer.close();
  EXPECT_EQ(error_of([&] { writer.write_text_line({"x"}); }), 50);
}

TEST(WriteTextLine, JoinsItemsAndEndsLinesWithCrLf) {
  TempDir dir;
  LineFiles files(real_file_system());
  LineWriter writer = files.open_for_writing(dir.name("out"));
  writer.write_text_line({"#K", "value", "  tag"});
  writer.write_text_line({"no end"}, false);
  writer.write_text_line({""});
  writer.close();
  EXPECT_EQ(dir.read("out"), "#Kvalue  tag\r\nno end\r\n");
  // A closed name is free again.
  files.delete_file(dir.name("out"));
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
    LineFiles files(real_file_system());
    LineWriter writer = files.open_for_appending(dir.name("card"));
    writer.write_text_line({"new"});
    writer.close();
    EXPECT_EQ(dir.read("card"), c.after);
  }
  TempDir dir;
  LineFiles files(real_file_system());
  files.open_for_appending(dir.name("created")).close();
  EXPECT_TRUE(dir.exists("created"));
}

TEST(WriteTextLine, WhatWasWrittenIsInTheFileAfterTheFilesAreClosed) {
  TempDir dir;
  std::string expected;
  {
    LineFiles files(real_file_system());
    LineWriter writer = files.open_for_writing(dir.name("big"));
    for (int i = 0; i < 20000; ++i) {
      writer.write_text_line({"line ", std::to_string(i)});
      expected += "line " + std::to_string(i) + "\r\n";
    }
  }  // the writer's destructor closes the file
  EXPECT_EQ(dir.read("big"), expected);
}

}  // namespace
}  // namespace mail2ren
