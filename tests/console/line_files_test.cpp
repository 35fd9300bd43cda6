#include "console/line_files.h"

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

TEST(LineFilesOpen, ANameHoldingAControlByteIs55WhereverItStands) {
  TempDir dir;
  dir.write("kept", "x\r\n");
  LineFiles files(real_file_system());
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
  EXPECT_EQ(dir.read("kept"), "x\r\n");
  EXPECT_FALSE(dir.exists("a\tb"));

  // Characters whose second byte looks like a sign are names like any other
  // (on files of their own, as a test directory's name need not be CP932).
  MemoryFileSystem fs;
  LineFiles memory_files(fs);
  for (const std::string& name : {std::string("\x83\x5C"), std::string("\x81\x40x"), std::string("\x88\x9F")}) {
    memory_files.open_for_writing(name).close();
    EXPECT_TRUE(fs.has(name)) << name;
    memory_files.delete_file(name);
  }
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

TEST(ReplaceFile, PutsTheNewFileInTheOldOnesPlace) {
  TempDir dir;
  dir.write("box", "old");
  FileSystem& fs = real_file_system();
  std::unique_ptr<File> old = fs.open_for_reading(dir.name("box"));
  std::unique_ptr<File> replacement = fs.create_replacement(dir.name("box.new"));
  replacement->write_all("new");
  fs.replace(*replacement, dir.name("box.new"), *old, dir.name("box"));
  EXPECT_EQ(dir.read("box"), "new");
  EXPECT_FALSE(dir.exists("box.new"));
}

TEST(LinePlaces, AReaderPlacesItsFailuresOnTheLineItWasReading) {
  MemoryFileSystem fs;
  LineFiles files(fs);

  // Lines read one by one and lines copied in a run count alike.
  fs.write("m.wml", "a\r\nb\r\nc\r\n#x\r\n");
  fs.write("out", "");
  LineReader reader = files.open_for_reading("m.wml");
  LineWriter writer = files.open_for_appending("out");
  reader.copy_text_lines(writer, [](std::string_view line) { return !line.starts_with("#"); });
  EXPECT_EQ(reader.lines_read(), 3u);
  EXPECT_EQ(reader.read_text_line(), "#x");
  Failure past_end = failure_of([&] { reader.read_text_line(); });
  EXPECT_EQ(past_end.number(), 54);
  EXPECT_EQ(past_end.file(), "m.wml");
  EXPECT_EQ(past_end.line(), 5u);
  EXPECT_EQ(past_end.detail(), "m.wml");

  // A read that fails when the next block is needed: 8192 lines of 8 bytes
  // fill the first block exactly.
  std::string big;
  for (int i = 0; i < 9000; ++i) big += "abcdef\r\n";
  fs.write("big", big);
  LineReader blocks = files.open_for_reading("big");
  while (blocks.lines_read() < 8192) blocks.read_text_line_view();
  fs.fail_every(Call::read, 53);
  Failure device = failure_of([&] { blocks.read_text_line_view(); });
  EXPECT_EQ(device.number(), 53);
  EXPECT_EQ(device.file(), "big");
  EXPECT_EQ(device.line(), 8193u);
  fs.clear_failures();

  // A file that cannot be opened is at hand before any line of it.
  Failure missing = failure_of([&] { files.open_for_reading("missing"); });
  EXPECT_EQ(missing.number(), 63);
  EXPECT_EQ(missing.file(), "missing");
  EXPECT_EQ(missing.line(), 0u);
}

TEST(LinePlaces, AWriterPlacesAFailedWriteOnTheLineWhereItStopped) {
  struct Case {
    const char* what;
    std::string before;  // the file appended to; none when empty
    std::uint64_t limit;
    unsigned line;
  };
  // Lines of 9 bytes: line k takes bytes 9(k-1) to 9k of what is written.
  const Case cases[] = {
      {"within the first line", "", 3, 1},
      {"on a line's CR", "", 16, 2},
      {"between CR and LF", "", 17, 2},
      {"right after a line", "", 18, 3},
      {"in the middle", "", 25, 3},
      {"after two lines of an appended file", "old\r\nold\r\n", 10 + 25, 5},
      {"after a final mark that is written over", "old\r\n\x1a", 5 + 25, 4},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    LineFiles files(fs);
    std::optional<LineWriter> writer;
    if (c.before.empty()) {
      writer.emplace(files.open_for_writing("out.ren"));
    } else {
      fs.write("out.ren", c.before);
      writer.emplace(files.open_for_appending("out.ren"));
    }
    fs.limit_file_size(c.limit);
    for (int i = 0; i < 10; ++i) writer->write_text_line({"line ", std::to_string(10 + i)});
    Failure full = failure_of([&] { writer->close(); });
    EXPECT_EQ(full.number(), 61) << c.what;
    EXPECT_EQ(full.file(), "out.ren") << c.what;
    EXPECT_EQ(full.line(), c.line) << c.what;
  }

  // Copied lines count as they are written, also in a run too long to wait
  // for the buffer.
  MemoryFileSystem fs;
  std::string body;
  for (int i = 0; i < 20000; ++i) body += "copied\r\n";  // 8 bytes a line
  fs.write("m.wml", body + "#end\r\n");
  LineFiles files(fs);
  LineReader reader = files.open_for_reading("m.wml");
  LineWriter writer = files.open_for_writing("out.ren");
  writer.write_text_line({"head"});
  fs.limit_file_size(6 + 8 * 15000 + 3);
  Failure full = failure_of([&] {
    while (!reader.at_end()) {
      reader.copy_text_lines(writer, [](std::string_view line) { return !line.starts_with("#"); });
      if (!reader.at_end()) writer.write_text_line({reader.read_text_line_view()});
    }
    writer.close();
  });
  EXPECT_EQ(full.number(), 61);
  EXPECT_EQ(full.file(), "out.ren");  // the writer's place, not the reader's
  EXPECT_EQ(full.line(), 1u + 15000u + 1u);
}

}  // namespace
}  // namespace mail2ren
