#pragma once
// Line files over the file-system seam: a LineReader reads the lines of one
// file, a LineWriter writes them; LineFiles opens them and knows which names
// are open. Reading is in large blocks and writing is buffered; close() writes
// out what is buffered, and so does the destructor (ignoring its failures),
// so whatever was written before a failure is in the file on the way out.
// Readers and writers count their lines, and a failure that passes through
// one is placed at the line of its file that was being read or written.

#include <initializer_list>
#include <memory>
#include <set>
#include <string_view>

#include "platform/file_system.h"
#include "text/bytes.h"

namespace mail2ren {

class LineFiles;
class LineWriter;

class LineReader {
 public:
  LineReader(LineReader&&) noexcept;
  LineReader& operator=(LineReader&&) noexcept;
  ~LineReader();

  /// The next line without its line end: CR, CR LF, or a 26 that is the
  /// file's last byte ends it; NUL bytes are dropped. At the end raises 54.
  SjisString read_text_line();
  /// The same line without a copy; the view lasts until the next read from,
  /// or the closing of, this file.
  std::string_view read_text_line_view();
  /// Copies lines to `to` as read_text_line and write_text_line would, while
  /// `unchanged(line)` holds and this file is not at its end, in one piece.
  /// Stops before the first line it does not take, which stays unread; a
  /// line across two read blocks or without CR LF is left to the caller too.
  void copy_text_lines(LineWriter& to, bool (*unchanged)(std::string_view line));
  /// True when at most one unread byte remains.
  bool at_end() const;
  /// True when every byte has been read (at_end leaves a last byte unread).
  bool at_end_exactly() const;
  /// The lines read so far (a failure while reading is placed on the next).
  unsigned lines_read() const;
  /// The identity of the open file, as it stands now.
  FileIdentity identity();
  /// The identity the file had when it was opened: what is read is the file
  /// as it was then, up to the size it had.
  const FileIdentity& identity_when_opened() const;
  const SjisString& name() const;
  /// Closes the file; a closed reader raises 50 when used.
  void close();

 private:
  friend class LineFiles;
  struct Open;
  explicit LineReader(std::unique_ptr<Open> open);
  Open& open() const;
  std::unique_ptr<Open> open_;
};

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
  explicit LineWriter(std::unique_ptr<Open> open);
  Open& open() const;
  std::unique_ptr<Open> open_;
};

class LineFiles {
 public:
  explicit LineFiles(FileSystem& file_system) : file_system_(file_system) {}
  LineFiles(const LineFiles&) = delete;
  LineFiles& operator=(const LineFiles&) = delete;

  /// An existing file: missing 63, a name already open 52, a name that
  /// cannot be a file's 55.
  LineReader open_for_reading(const SjisString& name);
  /// A new file; one that exists is 64.
  LineWriter open_for_writing(const SjisString& name);
  /// An existing file continued (over a final 26), or a new one.
  LineWriter open_for_appending(const SjisString& name);

  /// Deletes a closed file: missing 63, open 52.
  void delete_file(const SjisString& name);
  /// Gives the closed file `from` the name `to`, which no file may have:
  /// 64 when one does, and nothing changes.
  void rename_without_replacing(const SjisString& from, const SjisString& to);
  bool file_exists(const SjisString& name);

  FileSystem& file_system() { return file_system_; }

 private:
  friend class LineReader;
  friend class LineWriter;
  void check_free(const SjisString& name) const;
  template <class Action>
  auto on_existing_file(const SjisString& name, Action action);
  template <class Opening>
  auto opening(const SjisString& name, Opening open);

  FileSystem& file_system_;
  std::multiset<SjisString> open_names_;
};

}  // namespace mail2ren
