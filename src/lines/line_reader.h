#pragma once
// The reading side of the line files: the lines of one file, read in large
// blocks, each line as the one rule of text/line_ends.h gives it. A reader
// counts its lines, and a failure that passes through it is placed at the
// line of its file that was being read.

#include <memory>
#include <string_view>

#include "platform/file_system.h"
#include "text/bytes.h"

namespace mail2ren {
namespace lines {
struct SpareBuffer;
class OpenNames;
}

class LineFiles;
class LineWriter;

/// Told of what a reading passes over without stopping, for a reader that
/// looks at a file rather than converts it.
class LineReport {
 public:
  virtual ~LineReport() = default;
  /// The line numbered `line` holds an LF in its text: an LF that no CR
  /// comes before ends no line here.
  virtual void lone_line_feed(unsigned line, std::string_view text) = 0;
};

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
  /// `unchanged_without_26`, when given, stands in for `unchanged` on the
  /// lines of a block the reader has found free of byte 26, so that a test
  /// that looks for one need not look again. `asked_first`, when not NUL,
  /// tells that `unchanged_without_26` holds for every line without 26 that
  /// does not begin with that byte, so that only the lines that do are
  /// asked; a line with a 26 is then left to the caller, in any block.
  void copy_text_lines(LineWriter& to, bool (*unchanged)(std::string_view line),
                       bool (*unchanged_without_26)(std::string_view line) = nullptr, char asked_first = '\0');
  /// From now on every line read is looked at for `report` (nullptr: no
  /// more); copy_text_lines then leaves every line to read_text_line, so
  /// that each is looked at. The reading itself stays as it is.
  void report_to(LineReport* report);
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
  /// The file just opened under `name`, as it was then (`opened_as`),
  /// counted among `open_names` while it stays open; it reads into the
  /// buffer of `spare` and leaves its own there when it closes.
  /// `read_ahead`: the system was asked to read the file ahead.
  LineReader(lines::OpenNames& open_names, SjisString name, std::unique_ptr<File> file, const FileIdentity& opened_as,
             lines::SpareBuffer* spare, bool read_ahead = false);
  Open& open() const;
  std::unique_ptr<Open> open_;
};

}  // namespace mail2ren
