#pragma once
// Line files over the file-system seam: a LineReader (lines/line_reader.h)
// reads the lines of one file, a LineWriter (lines/line_writer.h) writes
// them; LineFiles opens them, checks the names they are opened under and
// knows which names are open.


#include "lines/line_reader.h"
#include "lines/line_writer.h"
#include "lines/open_line_file.h"
#include "platform/file_system.h"
#include "text/bytes.h"

namespace mail2ren {

/// A file opened before its turn to be read, so that the system can read
/// its bytes meanwhile; LineFiles::open_for_reading takes it over when its
/// turn comes. No file when the opening ahead did not succeed.
struct OpenedAhead {
  SjisString name;
  std::unique_ptr<File> file;
  /// The file as it was when opened ahead: what is read of it.
  FileIdentity opened_as;
  /// The system was asked to read the file's bytes.
  bool reading_started = false;

  /// Has the system start reading the file, once.
  void start_reading() {
    if (!file || reading_started) return;
    file->start_reading();
    reading_started = true;
  }
};

class LineFiles {
 public:
  explicit LineFiles(FileSystem& file_system) : file_system_(file_system) {}
  LineFiles(const LineFiles&) = delete;
  LineFiles& operator=(const LineFiles&) = delete;

  /// An existing file: missing 63, a name already open 52, a name that
  /// cannot be a file's 55.
  LineReader open_for_reading(const SjisString& name);
  /// The same, the name taken over rather than copied: a folder's message
  /// files are opened under names made for the opening.
  LineReader open_for_reading(SjisString&& name);
  /// The same for the file opened ahead under `ahead.name`, taken over
  /// when it was opened; the checks of the name are made now, as for any
  /// opening, and a file not opened ahead is opened now.
  LineReader open_for_reading(OpenedAhead&& ahead);
  /// Opens a file to be read a little later through open_for_reading,
  /// having the system start reading it now while reads_from_device()
  /// holds (but for a file now and then: lines::first_ask_after).
  /// A failure is not raised here but left to the opening in its turn,
  /// which tries again: nothing comes of an opening ahead but time saved.
  OpenedAhead open_ahead(SjisString name);
  /// Whether the last file read through this opener without being read
  /// ahead had bytes that the system fetched from the device: then the
  /// files opened ahead are worth having
  /// read in advance, while in memory that request would be time lost.
  bool reads_from_device() const { return spare_buffer_.device_read; }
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
  void check_free(const SjisString& name) const;
  template <class Action>
  auto on_existing_file(const SjisString& name, Action action);
  template <class Opening>
  auto opening(const SjisString& name, Opening open);

  FileSystem& file_system_;
  lines::OpenNames open_names_;
  lines::SpareBuffer spare_buffer_;
  // Files opened ahead between two that are not read ahead, and those left
  // before the next; 0 while the files are in memory.
  unsigned ask_gap_ = 0;
  unsigned until_asked_ = 0;
};

}  // namespace mail2ren
