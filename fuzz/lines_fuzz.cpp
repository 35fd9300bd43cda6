// Line files on arbitrary bytes: reading delivers exactly the lines that the
// line rules give, in the right places at block edges; writing and reading
// back gives the same lines; appending replaces a final 26 and nothing else.
// The purge's reading of a box file, a few bytes at a time, gives the same
// lines, each with its raw bytes, which together are the file.
//
// Input: one control byte, then the file's bytes. When the control byte's
// four high bits are all set, the file starts with 64 KiB minus 1 to 16
// bytes of "a", so that the first bytes of the input fall across the first
// block edge of the reading (such long inputs are slow, hence rare).

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "support/memory_file_system.h"
#include "text/failure.h"
#include "lines/line_files.h"
#include "store/box_file.h"

using namespace mail2ren;
using namespace mail2ren::fuzz;

namespace {

using mail2ren::testing::MemoryFileSystem;

constexpr std::size_t block = 64 * 1024;

void check_reading(const std::string& bytes) {
  MemoryFileSystem fs;
  fs.write("r.txt", bytes);
  LineFiles files(fs);
  LineReader reader = files.open_for_reading(".\\r.txt");
  ReferenceReader reference(bytes);

  while (!reference.at_end()) {
    FUZZ_CHECK(!reader.at_end());
    FUZZ_CHECK_EQ(reader.read_text_line(), *reference.read_line());
  }
  FUZZ_CHECK(reader.at_end());
  FUZZ_CHECK_EQ(reader.at_end_exactly(), reference.at_end_exactly());
  if (!reference.at_end_exactly()) {
    // The last byte that an at_end loop leaves unread is still a line.
    FUZZ_CHECK_EQ(reader.read_text_line(), *reference.read_line());
    FUZZ_CHECK(reader.at_end_exactly());
  }
  bool raised = false;
  try {
    reader.read_text_line();
  } catch (const Failure& f) {
    raised = true;
    FUZZ_CHECK_EQ(f.number(), error::read_past_end);
  }
  FUZZ_CHECK(raised);
  reader.close();
}

void check_writing(const std::string& bytes, bool read_back) {
  // Every line read, written back with CR LF, reads back the same, and the
  // file holds exactly the lines and their line ends.
  std::vector<std::string> lines = reference_lines_until_at_end(bytes);
  std::string expected;
  for (const std::string& l : lines) expected += l + "\r\n";

  MemoryFileSystem fs;
  LineFiles files(fs);
  LineWriter writer = files.open_for_writing(".\\w.txt");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Split some lines into items and an unended first part.
    const std::string& l = lines[i];
    if (i % 3 == 1 && l.size() > 1) {
      writer.write_text_line({std::string_view(l).substr(0, 1)}, false);
      writer.write_text_line({std::string_view(l).substr(1, l.size() / 2), std::string_view(l).substr(1 + l.size() / 2)});
    } else {
      writer.write_text_line({l});
    }
  }
  writer.close();
  std::optional<std::string> written = fs.read("w.txt");
  FUZZ_CHECK(written.has_value());
  FUZZ_CHECK_EQ(*written, expected);

  if (read_back) {
    LineReader reader = files.open_for_reading(".\\w.txt");
    std::vector<std::string> back;
    while (!reader.at_end()) back.push_back(reader.read_text_line());
    reader.close();
    FUZZ_CHECK_EQ(back, lines);
  }

  // Opening for writing never replaces a file.
  bool refused = false;
  try {
    files.open_for_writing(".\\w.txt");
  } catch (const Failure& f) {
    refused = f.number() == error::file_exists;
  }
  FUZZ_CHECK(refused);
}

void check_appending(const std::string& bytes) {
  MemoryFileSystem fs;
  fs.write("a.txt", bytes);
  LineFiles files(fs);
  LineWriter writer = files.open_for_appending(".\\a.txt");
  writer.write_text_line({"Z"});
  writer.close();
  std::string expected = bytes;
  if (!expected.empty() && expected.back() == 26) expected.pop_back();
  expected += "Z\r\n";
  FUZZ_CHECK_EQ(*fs.read("a.txt"), expected);
}

}  // namespace

void check_box_lines(const std::string& bytes, std::size_t most) {
  BoxLineReader lines([read = bytes_of(bytes), most](char* to, std::size_t n) { return read(to, std::min(n, most)); });
  ReferenceReader reference(bytes);
  std::string raw;
  std::string scratch;
  while (const std::optional<BoxLine> line = lines.next()) {
    const std::optional<std::string> expected = reference.read_line();
    FUZZ_CHECK(expected.has_value());
    FUZZ_CHECK_EQ(std::string(line->text(scratch)), *expected);
    FUZZ_CHECK_EQ(raw.size() + line->raw.size(), reference.position());
    // Ended for good: by a CR that other bytes follow.
    const std::size_t text_end = raw.size() + line->text_size;
    FUZZ_CHECK_EQ(line->ended_for_good, text_end + 1 < bytes.size() && bytes[text_end] == '\r');
    raw += line->raw;
  }
  FUZZ_CHECK(!reference.read_line());
  FUZZ_CHECK_EQ(raw, bytes);
  FUZZ_CHECK_EQ(lines.bytes().value(), digest_of_bytes(bytes));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string bytes;
  const bool padded = (data[0] & 0xF0) == 0xF0;
  if (padded) bytes.assign(block - 1 - (data[0] & 0x0F), 'a');
  bytes.append(reinterpret_cast<const char*>(data + 1), size - 1);
  check_reading(bytes);
  check_box_lines(bytes, padded ? block : 1 + (data[0] & 0x0F));
  // Reading at the block edge is checked above; a second pass over 64 KiB
  // would only halve the speed.
  check_writing(bytes, !padded);
  check_appending(bytes);
  return 0;
}
