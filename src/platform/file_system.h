#pragma once
// The operating system's files behind one small interface: the real one per
// platform, an in-memory twin in the tests. Names come in the dialogue's DOS
// form (".\mailbox\almail.prf") and in CP932; each implementation turns them
// into its own. Every failure is raised as the system's error number.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "text/bytes.h"

namespace mail2ren {

/// What tells one file from another, and whether it has changed.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;  ///< inode, or the file index on Windows
  std::uint64_t size = 0;
  std::int64_t modified = 0;  ///< nanoseconds since the epoch
  std::uint64_t links = 1;

  /// Same file, same size, same modification time.
  bool same_as(const FileIdentity& other) const {
    return device == other.device && file == other.file && size == other.size && modified == other.modified;
  }
};

/// An open file; closing is automatic and errors on close are ignored then,
/// so call close() where they matter.
class File {
 public:
  virtual ~File() = default;

  virtual std::uint64_t size() = 0;
  /// Up to n bytes from the current position; 0 at the end of the file.
  virtual std::size_t read_some(char* buffer, std::size_t n) = 0;
  /// All of `bytes` at the current position, or a failure; what was
  /// written before the failure stays, and position() tells how far it got.
  virtual void write_all(std::string_view bytes) = 0;
  /// Where the next byte is read or written, from the file's start.
  virtual std::uint64_t position() = 0;
  /// Cuts the file back to its first `size` bytes; the next write goes there.
  virtual void truncate(std::uint64_t size) = 0;
  /// Waits until what was written is on the disk.
  virtual void sync() = 0;
  virtual FileIdentity identity() = 0;
  virtual void close() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  /// An existing regular file; others may go on reading and writing it.
  /// Missing: 63.
  virtual std::unique_ptr<File> open_for_reading(const SjisString& name) = 0;
  /// A new, empty file, never one that exists (64); others may only read it.
  /// Its directory missing: 55.
  virtual std::unique_ptr<File> create_exclusively(const SjisString& name) = 0;
  /// An existing file positioned at its end, or over its last byte when that
  /// is 26; a missing file is created. Others may only read it.
  virtual std::unique_ptr<File> open_for_appending(const SjisString& name) = 0;
  /// Puts `from` in the place of `to` in one step: at every moment `to` is
  /// either the old file or the new one, whole, and the change is on the
  /// disk when this returns.
  virtual void replace(const SjisString& from, const SjisString& to) = 0;
  /// Deletes a file: 63 when missing, 75 when refused.
  virtual void remove(const SjisString& name) = 0;
  /// True when a file of that name can be found (also when another process
  /// holds it).
  virtual bool exists(const SjisString& name) = 0;
  /// True when the name is an ordinary file, not a directory, FIFO or
  /// device; found without opening it, which could wait for a writer.
  virtual bool is_regular_file(const SjisString& name) = 0;
};

/// The operating system's own files.
FileSystem& real_file_system();

/// A file name as this platform spells it to the user: without the ".\"
/// of the working directory, and on POSIX with "/" between directories.
/// CP932, like every name inside the program.
SjisString name_for_user(std::string_view name);

/// True when a typed file name already says where it lies: it holds ":" or
/// "\" (as bytes), or, on POSIX, "/".
bool name_has_directory_part(std::string_view name);

/// Makes `directory` the working directory of the process: 63 when it
/// cannot be found, 75 when it may not be entered.
void change_directory(const SjisString& directory);

/// A name as this system writes file names for its user: without a leading
/// ".\", and with "/" between directories on POSIX.
SjisString shown_file_name(std::string_view name);

}  // namespace mail2ren
