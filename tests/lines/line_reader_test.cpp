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

}  // namespace
}  // namespace mail2ren
