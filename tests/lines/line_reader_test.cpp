#include "lines/line_reader.h"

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

// A file is read as it was when it was opened, up to the size it had then,
// and its identity is the one it had then: what a program writes to it
// afterwards belongs to no card of this reading, so the purge can tell.
TEST(ReadTextLine, AFileIsReadUpToTheSizeItHadWhenOpened) {
  using Lines = std::vector<std::string>;
  struct Case {
    std::string at_opening;
    std::string when_read;
    Lines lines;
  };
  const std::string block(64 * 1024 - 1, 'q');
  const Case cases[] = {
      {"a\r\nb\r\n", "a\r\nb\r\nc\r\n", {"a", "b"}},    // grown
      {"a\r\nbb", "a\r\nbbbb\r\n", {"a", "bb"}},           // grown inside its last line
      {"a\r\nb\r", "a\r\nb\r\nc\r\n", {"a", "b"}},       // its last CR's LF came later
      // Shrunk: the reading ends where the file now does, on an empty line.
      {"a\r\nb\r\n", "a\r\n", {"a", ""}},
      {block + "\r\nz\r\n", block + "\r\nz\r\nmore\r\n", {block, "z"}},  // across the read block
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("f", c.at_opening);
    LineFiles files(real_file_system());
    LineReader reader = files.open_for_reading(dir.name("f"));
    dir.write("f", c.when_read);  // in place: the same file
    EXPECT_EQ(reader.identity_when_opened().size, c.at_opening.size()) << c.at_opening.substr(0, 10);
    EXPECT_TRUE(reader.identity_when_opened().same_file(reader.identity()));
    Lines lines;
    while (!reader.at_end_exactly()) lines.push_back(reader.read_text_line());
    EXPECT_EQ(lines, c.lines) << c.at_opening.substr(0, 10);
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

// The second test stands in for the first only on a block the reader has
// found free of 26; a block with one anywhere takes the first.
TEST(CopyTextLines, TheTestForBlocksWithoutA26IsUsedOnlyOnThem) {
  struct Case {
    std::string bytes;
    std::string copied;
  };
  const Case cases[] = {
      {"a\r\nstop\r\nb\r\n", "a\r\n"},                 // the second test stops at "stop"
      {"a\r\nstop\r\nb\x1A\r\nc\r\n", "a\r\nstop\r\n"},  // the first stops at the 26
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    LineFiles files(fs);
    fs.write("m.wml", c.bytes + "x\r\n");
    fs.write("out", "");
    LineReader reader = files.open_for_reading("m.wml");
    LineWriter writer = files.open_for_appending("out");
    reader.copy_text_lines(
        writer, [](std::string_view line) { return line.find('\x1A') == std::string_view::npos; },
        [](std::string_view line) { return line != "stop"; });
    writer.close();
    EXPECT_EQ(fs.read("out"), c.copied) << c.bytes;
  }
}

// Told that only lines beginning with "#" need asking, the reader takes the
// same lines as when it asks every line: it stops before a line the test
// refuses, before a CR without its LF, before the line a block ends in, and
// a "#" inside a line or after a lone LF is no line's first byte.
TEST(CopyTextLines, AskingOnlyLinesWithTheirFirstByteTakesWhatAskingEveryLineTakes) {
  const std::string cases[] = {
      "a\r\nb\r\nc\r\n",
      "a\r\n#stop\r\nb\r\n",
      "#stop\r\nb\r\n",
      "#go\r\n#go\r\na\r\n#stop\r\nb\r\n",
      "a#stop\r\nb\n#stop\r\nc\r\n",
      "a\r\nb\rc\r\nd\r\n",
      "a\r#stop\r\nb\r\n#go\rc\r\n#stop\r\n",
      "\r#stop\r\nb\r\n",
      "a\r\r\n#stop\r\nb\r",
      std::string(65535, 'a') + "\r\n#stop\r\nb\r\n",
      std::string(65534, 'a') + "\r\n#stop\r\nb\r\n",
      "a\r\nb\x1A\r\n#go\r\n\x1A\r\nc\r\n",
      std::string(300, 'a') + "\r\n" + std::string(100, 'b') + "\x1A" + "\r\nc\r\n#stop\x1A\r\nd\r\n",
      "\x1A#stop\r\na\r\n",
      "a\r\nb\r",
      "a\r\n\r\n\r\n#stop",
      "\r\n",
      std::string(100, 'x') + "\r\n" + std::string(70, 'y') + "\rz\r\n" + std::string(200, 'w'),
      std::string(70000, 'q') + "\r\n#stop\r\nend\r\n",
      [] {
        std::string lines;
        for (int i = 0; i < 9000; ++i) lines += i % 1000 == 999 ? "#stop\r\n" : "#go 456\r\n";
        return lines;
      }(),
  };
  // Without a 26 the test is asked only about lines that begin with "#".
  const auto unchanged = [](std::string_view line) {
    return line != "#stop" && line.find('\x1A') == std::string_view::npos;
  };
  const auto unchanged_without_26 = [](std::string_view line) { return line != "#stop"; };
  for (const std::string& bytes : cases) {
    std::string copied[2];
    std::vector<unsigned> stops[2];
    for (int asking_some = 0; asking_some < 2; ++asking_some) {
      MemoryFileSystem fs;
      LineFiles files(fs);
      fs.write("m.wml", bytes + "x\r\n");
      fs.write("out", "");
      LineReader reader = files.open_for_reading("m.wml");
      LineWriter writer = files.open_for_appending("out");
      while (!reader.at_end()) {
        reader.copy_text_lines(writer, unchanged, unchanged_without_26, asking_some ? '#' : '\0');
        stops[asking_some].push_back(reader.lines_read());
        if (reader.at_end()) break;
        writer.write_text_line({"<", reader.read_text_line_view(), ">"});
      }
      writer.close();
      copied[asking_some] = fs.read("out").value_or("");
    }
    EXPECT_EQ(copied[1], copied[0]) << bytes.substr(0, 40);
    EXPECT_EQ(stops[1], stops[0]) << bytes.substr(0, 40);
  }
}

// The runs are found by looking at many bytes in one step: a line end, a
// 26, a NUL or a line the test refuses may lie anywhere in a step, on its
// first or last byte, with a CR on one step's last byte and its LF on the
// next one's first, or at the end of a read block. Wherever it lies, the
// lines come out as reading them one by one gives them, and are counted.
TEST(CopyTextLines, RunsEndAsLineByLineReadingEndsThemWhereverTheBytesLie) {
  const auto unchanged = [](std::string_view line) {
    return line != "#stop" && line.find('\x1A') == std::string_view::npos;
  };
  const auto unchanged_without_26 = [](std::string_view line) { return line != "#stop"; };
  const std::string specials[] = {"\r", "\r\n", "\x1A", std::string(1, '\0'), "\r\n#stop\r\n", "\n", "\r\r\n"};
  std::vector<std::size_t> offsets;
  for (std::size_t o = 0; o <= 66; ++o) offsets.push_back(o);
  for (std::size_t o : {95u, 96u, 97u, 127u, 128u, 254u, 255u, 256u, 257u, 258u, 511u, 512u, 513u})
    offsets.push_back(o);
  for (std::size_t back = 0; back <= 4; ++back) offsets.push_back(64 * 1024 - back);
  // Lines of many lengths after the special bytes, so that line ends fall
  // on every place of a step.
  std::string filler;
  for (int i = 0; filler.size() < 3000; ++i) filler += std::string(static_cast<std::size_t>(i % 70), 'f') + "\r\n";
  for (const std::string& special : specials) {
    for (std::size_t offset : offsets) {
      const std::string bytes = "a\r\n" + std::string(offset, 'b') + special + "c\r\n" + filler + "end";
      std::string out[2];
      unsigned lines[2] = {};
      for (int copying = 0; copying < 2; ++copying) {
        MemoryFileSystem fs;
        LineFiles files(fs);
        fs.write("m.wml", bytes);
        LineReader reader = files.open_for_reading("m.wml");
        LineWriter writer = files.open_for_writing("out");
        while (!reader.at_end_exactly()) {
          if (copying) reader.copy_text_lines(writer, unchanged, unchanged_without_26, '#');
          if (reader.at_end_exactly()) break;
          const std::string_view line = reader.read_text_line_view();
          if (unchanged(line))
            writer.write_text_line({line});
          else
            writer.write_text_line({"<", line, ">"});
        }
        lines[copying] = reader.lines_read();
        writer.close();
        out[copying] = fs.read("out").value_or("");
      }
      const std::string where = "special " + std::to_string(static_cast<unsigned char>(special[0])) + " size " +
                                std::to_string(special.size()) + " at " + std::to_string(offset);
      EXPECT_EQ(out[1], out[0]) << where;
      EXPECT_EQ(lines[1], lines[0]) << where;
    }
  }
}

// Readers one after another share a buffer: what one left in it never
// shows in the lines of the next, shorter or longer, with or without NULs.
TEST(ReadTextLine, AReaderAfterAnotherReadsOnlyItsOwnBytes) {
  MemoryFileSystem fs;
  LineFiles files(fs);
  const std::string contents[] = {"long line one\r\nlong line two\r\n", "ab", std::string("x\0y\r\nz", 6),
                                  std::string(70000, 'q') + "\r\nend", "c\r\n"};
  for (const std::string& bytes : contents) {
    fs.write("m.wml", bytes);
    std::vector<std::string> expected;
    {
      LineFiles fresh(fs);
      LineReader reader = fresh.open_for_reading("m.wml");
      while (!reader.at_end_exactly()) expected.push_back(reader.read_text_line());
    }
    LineReader reader = files.open_for_reading("m.wml");
    std::vector<std::string> lines;
    while (!reader.at_end_exactly()) lines.push_back(reader.read_text_line());
    reader.close();
    EXPECT_EQ(lines, expected) << bytes.substr(0, 20);
  }
}

}  // namespace
}  // namespace mail2ren
