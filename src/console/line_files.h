#pragma once
// Numbered line files: 1 for AL-Mail's profile and box files, 2 for the message
// being converted, 3 for the card-text file. Reading is in large blocks and
// writing is buffered; close_file and close_all_files write out what is
// buffered, so whatever was written before a failure is in the file once the
// files are closed on the way out.

#include <array>
#include <initializer_list>
#include <memory>
#include <string_view>

#include "text/bytes.h"

namespace mail2ren {

class LineFiles {
 public:
  static constexpr int highest_number = 255;

  LineFiles();
  ~LineFiles();
  LineFiles(const LineFiles&) = delete;
  LineFiles& operator=(const LineFiles&) = delete;

  void open_for_reading(int number, const SjisString& name);
  void open_for_writing(int number, const SjisString& name);
  void open_for_appending(int number, const SjisString& name);

  /// The next line without its line end: CR, CR LF, or a 26 that is the
  /// file's last byte ends it; NUL bytes are dropped. At the end raises 54.
  SjisString read_text_line(int number);
  /// The same line without a copy; the view lasts until the next read from,
  /// or the closing of, that file.
  std::string_view read_text_line_view(int number);
  /// Copies lines of file `from` to file `to` as read_text_line and
  /// write_text_line would, while `unchanged(line)` holds and `from` is not
  /// at its end, in one piece. Stops before the first line it does not
  /// take, which stays unread; a line across two read blocks or without
  /// CR LF is left to the caller as well.
  void copy_text_lines(int from, int to, bool (*unchanged)(std::string_view line));
  /// True when at most one unread byte remains.
  bool at_end(int number) const;
  /// True when every byte has been read (at_end leaves a last byte unread).
  bool at_end_exactly(int number) const;
  /// Writes the items one after another, then CR LF when end_line is true.
  void write_text_line(int number, std::initializer_list<std::string_view> items,
                       bool end_line = true);
  /// Writes out the buffer and waits until the file is on the disk.
  void flush_to_disk(int number);

  /// Closes the file under number; an unused number is ignored.
  void close_file(int number);
  /// Closes every file, writing out what is buffered. Every file is closed
  /// even when one fails; the first failure is raised afterwards.
  void close_all_files();
  bool is_open(int number) const;

  void delete_file(const SjisString& name);
  /// Puts the closed file `from` in the place of `to` in one step.
  void replace_file(const SjisString& from, const SjisString& to);

 private:
  struct OpenFile;
  OpenFile& file(int number) const;
  void check_free(int number, const SjisString& name) const;

  std::array<std::unique_ptr<OpenFile>, highest_number + 1> files_;
};

}  // namespace mail2ren

namespace mail2ren {

/// True for a name without any directory part ("\", "/" or ":" as a
/// character of its own) that is not "." or "..": such a name, joined to the
/// mailbox directory, can only name a file inside it.
bool is_bare_file_name(std::string_view name);

}  // namespace mail2ren
