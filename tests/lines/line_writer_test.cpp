#include "lines/line_writer.h"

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
