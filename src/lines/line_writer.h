#pragma once
// The writing side of the line files: lines buffered and written out in
// large blocks, with the places (marks) a file may be cut back to, so that
// a file written record by record never ends inside one. close() writes out
// what is buffered, and so does the destructor (ignoring its failures), so
// whatever was written before a failure is in the file on the way out. A
// writer counts its lines, and a failure that passes through it is placed
// at the line of its file that was being written.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>

#include "platform/file_system.h"
#include "text/bytes.h"

namespace mail2ren {

namespace lines {
class OpenNames;
}

class LineFiles;
class LineReader;

class LineWriter {
 public:
  LineWriter(LineWriter&&) noexcept;
  LineWriter& operator=(LineWriter&&) noexcept;
  ~LineWriter();

  /// Writes the items one after another, then CR LF when end_line is true.
  void write_text_line(std::initializer_list<std::string_view> items, bool end_line = true);
  /// Hands what is buffered to the file, as closing would.
  void write_out();
  /// Writes out the buffer and waits until the file is on the disk.
  void flush_to_disk();
  /// What this writer has handed to the file so far (File::written).
  WrittenBytes written() const;
  /// Notes the end of what was written so far as a place the file may be
  /// cut back to. From the first mark on, a write that fails part-way cuts
  /// the file back to the last mark it holds whole before the failure
  /// travels on, so the file never ends in what followed a mark.
  void mark();
  /// For a failure from elsewhere: drops what was written after the last
  /// mark, writing out what is buffered before it and cutting the file back.
  void cut_back_to_mark();
  const SjisString& name() const;
  /// Writes out what is buffered and closes the file; a closed writer
  /// raises 50 when used.
  void close();

 private:
  friend class LineFiles;
  friend class LineReader;
  struct Open;
  /// The file just opened under `name`, whose bytes before `start` were
  /// there before (a file appended to, on `appended`; nullptr for a new
  /// file), counted among `open_names` while it stays open.
  LineWriter(lines::OpenNames& open_names, SjisString name, std::unique_ptr<File> file, std::uint64_t start,
             FileSystem* appended);
  Open& open() const;
  /// Puts bytes that are whole lines, each ending in CR LF, `lines` of them,
  /// after what was put before.
  void put_lines(std::string_view bytes, unsigned lines);
  std::unique_ptr<Open> open_;
};

}  // namespace mail2ren
