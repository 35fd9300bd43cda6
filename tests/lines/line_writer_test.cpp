#include "lines/line_writer.h"

#include "lines/line_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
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

TEST(WriteTextLine, ItemsOfEveryShortLengthArriveWholeAndInOrder) {
  // Short items are copied by length class: each length from none to past
  // the classes, beside neighbours that would show a byte out of place.
  TempDir dir;
  LineFiles files(real_file_system());
  LineWriter writer = files.open_for_writing(dir.name("out"));
  std::string expected;
  const std::string source = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (std::size_t n = 0; n <= 20; ++n) {
    const std::string item = source.substr(n % 7, n);
    writer.write_text_line({"<", item, ">", item});
    expected += "<" + item + ">" + item + "\r\n";
  }
  writer.close();
  EXPECT_EQ(dir.read("out"), expected);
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

// Lines are written out in blocks that end on the file's large aligned
// offsets, so a block's end falls inside a line, between a CR and its LF,
// or inside a run of copied lines. Whatever a failing write reaches, the
// file holds what came before it, and the failure is placed on the line
// it stopped in: the line of the first byte not written.
namespace {

constexpr std::size_t aligned = 64 * 1024;

/// Lines whose CRs lie one byte before each multiple of `aligned`, so that
/// a block boundary always falls between a CR and its LF.
std::vector<std::string> lines_with_cr_before_each_boundary(int boundaries) {
  std::vector<std::string> lines{std::string(aligned - 1, 'a')};
  for (int i = 1; i < boundaries; ++i) lines.push_back(std::string(aligned - 2, 'b'));
  lines.push_back("tail");
  return lines;
}

std::vector<std::string> short_lines(std::size_t bytes) {
  std::vector<std::string> lines;
  std::size_t total = 0;
  for (int i = 0; total < bytes; ++i) {
    lines.push_back("line " + std::to_string(i));
    total += lines.back().size() + 2;
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\r\n";
  return all;
}

/// Writes `lines` to out.ren, one call a line, or, with `copied`, as runs
/// copied from a message file that holds them.
void write_lines(MemoryFileSystem& fs, LineFiles& files, LineWriter& writer, const std::vector<std::string>& lines,
                 bool copied) {
  if (!copied) {
    for (const std::string& line : lines) writer.write_text_line({line});
    return;
  }
  LineReader reader = files.open_for_reading("m.wml");
  while (!reader.at_end_exactly()) {
    reader.copy_text_lines(writer, [](std::string_view) { return true; });
    if (!reader.at_end_exactly()) writer.write_text_line({reader.read_text_line_view()});
  }
  reader.close();
  (void)fs;
}

struct BlockCase {
  const char* what;
  std::vector<std::string> lines;
  bool copied;
};

/// Files of several of the writer's blocks, however large it makes them
/// (a multiple of `aligned`, up to a megabyte).
std::vector<BlockCase> block_cases() {
  constexpr int boundaries = 40;
  constexpr std::size_t size = boundaries * aligned + 100;
  return {
      {"short lines", short_lines(size), false},
      {"short lines copied in runs", short_lines(size), true},
      {"a CR before every boundary", lines_with_cr_before_each_boundary(boundaries), false},
      {"a CR before every boundary, copied", lines_with_cr_before_each_boundary(boundaries), true},
      {"one line of several blocks", {"head", std::string(size, 'c'), "tail"}, false},
      {"one line of several blocks, copied", {"head", std::string(size, 'c'), "tail"}, true},
  };
}

}  // namespace

TEST(WriteBlocks, AfterTheFirstEveryWriteStartsOnAnAlignedOffset) {
  for (const BlockCase& c : block_cases()) {
    for (const std::string before : {"", "old line\r\n"}) {
      MemoryFileSystem fs;
      fs.write("m.wml", joined(c.lines));
      if (!before.empty()) fs.write("out.ren", before);
      LineFiles files(fs);
      LineWriter writer = before.empty() ? files.open_for_writing("out.ren") : files.open_for_appending("out.ren");
      std::vector<std::size_t> starts;
      fs.before_call = [&](Call kind, const SjisString& name) {
        if (kind == Call::write && name == "out.ren") starts.push_back(fs.read("out.ren")->size());
      };
      write_lines(fs, files, writer, c.lines, c.copied);
      writer.close();
      fs.before_call = nullptr;
      EXPECT_EQ(fs.read("out.ren"), before + joined(c.lines)) << c.what;
      ASSERT_GE(starts.size(), 2u) << c.what;
      EXPECT_EQ(starts.front(), before.size()) << c.what;
      for (std::size_t i = 1; i < starts.size(); ++i) {
        EXPECT_EQ(starts[i] % aligned, 0u) << c.what << ", write " << i << " at " << starts[i];
        EXPECT_GT(starts[i], starts[i - 1]) << c.what;
      }
    }
  }
}

TEST(WriteBlocks, AFailingWriteAtAnyBoundaryKeepsWhatCameBeforeAndNamesItsLine) {
  for (const BlockCase& c : block_cases()) {
    const std::string all = joined(c.lines);
    std::vector<std::size_t> limits;
    for (std::size_t at = aligned; at < all.size(); at += aligned)
      for (std::size_t near : {at - 2, at - 1, at, at + 1}) limits.push_back(near);
    for (std::size_t limit : limits) {
      MemoryFileSystem fs;
      fs.write("m.wml", all);
      LineFiles files(fs);
      std::optional<LineWriter> writer(files.open_for_writing("out.ren"));
      fs.limit_file_size(limit);
      Failure full = failure_of([&] {
        write_lines(fs, files, *writer, c.lines, c.copied);
        writer->close();
      });
      writer.reset();
      EXPECT_EQ(full.number(), 61) << c.what << ", limit " << limit;
      EXPECT_EQ(full.file(), "out.ren") << c.what << ", limit " << limit;
      // The line that the first byte not written belongs to.
      const auto line = static_cast<unsigned>(1 + std::count(all.begin(), all.begin() + limit, '\n'));
      EXPECT_EQ(full.line(), line) << c.what << ", limit " << limit;
      EXPECT_EQ(fs.read("out.ren"), all.substr(0, limit)) << c.what << ", limit " << limit;
    }
  }
}

}  // namespace
}  // namespace mail2ren
