#pragma once
// The operating system's files behind one small interface: the real one per
// platform, an in-memory twin in the tests. Names come in the dialogue's DOS
// form (".\mailbox\almail.prf") and in CP932; each implementation turns them
// into its own. Every failure is raised as the system's error number.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include "text/bytes.h"

namespace mail2ren {

/// What tells one file from another, whether it has changed, and what a
/// file that takes its place must keep.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;  ///< inode, or the file index on Windows
  std::uint64_t size = 0;
  std::int64_t modified = 0;  ///< nanoseconds since the epoch (Windows: its own ticks)
  /// When the file itself last changed, its bytes or its names or its
  /// owner: set by the system alone, so that no program can put it back.
  std::int64_t changed = 0;
  std::uint64_t links = 1;
  std::uint32_t owner = 0;  ///< user and group (POSIX; 0 on Windows)
  std::uint32_t group = 0;
  std::uint32_t mode = 0;  ///< permission bits (POSIX), or the file attributes (Windows)

  /// The same file, whatever has happened to its bytes.
  bool same_file(const FileIdentity& other) const { return device == other.device && file == other.file; }
  /// Same file, same size, same modification time (the change time is
  /// left out: renaming a file changes it).
  bool same_as(const FileIdentity& other) const {
    return same_file(other) && size == other.size && modified == other.modified;
  }
};

/// What came of trying to take a file's lock.
enum class LockTry {
  taken,           ///< held now, until the file is closed
  held_elsewhere,  ///< another open file holds it (one of this process too)
  not_offered,     ///< the file system has no such lock
};

/// What one opening of a card file wrote: where its first byte went, how
/// many followed, and a digest of those bytes and their start, kept as they
/// are written (a few words, whatever the length).
struct WrittenBytes {
  std::uint64_t start = 0;
  std::uint64_t length = 0;
  std::uint64_t digest = 0;
  /// The file was cut back after a write: what it holds is not known here.
  bool cut = false;
};

/// Whether other processes still hold a file open.
enum class OpenElsewhere { no, yes, unknown };

/// An open file; closing is automatic and errors on close are ignored then,
/// so call close() where they matter.
class File {
 public:
  virtual ~File() = default;

  virtual std::uint64_t size() = 0;
  /// Up to n bytes from the current position; 0 at the end of the file.
  virtual std::size_t read_some(char* buffer, std::size_t n) = 0;
  /// The same, but only bytes the system holds in memory now: nothing when
  /// it would have to wait for the device first, and fewer than asked when
  /// it holds only those (POSIX; elsewhere read_some).
  virtual std::optional<std::size_t> read_some_held(char* buffer, std::size_t n) { return read_some(buffer, n); }
  /// Asks the system to start reading the whole file from the device now,
  /// without waiting for it, for a reading that comes soon (POSIX);
  /// elsewhere nothing. Only advice: a refusal changes nothing.
  virtual void start_reading() {}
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
  /// The identity the file had when it was opened, as identity() gave it
  /// then: an opening that looked at the file already need not look again.
  virtual FileIdentity identity_when_opened() { return identity(); }
  virtual void close() = 0;

  /// Up to n bytes from `offset` on, wherever the position stands; 0 at the
  /// end of the file.
  virtual std::size_t read_at(std::uint64_t offset, char* buffer, std::size_t n) = 0;
  /// Takes the purge's lock of this file, held until the file is closed, so
  /// that one folder is purged by one process at a time; never waits.
  virtual LockTry try_lock() = 0;
  /// Gives this file the owner, group and permissions of `model` (the file
  /// attributes on Windows); 75 when they cannot be given.
  virtual void take_owner_and_mode(const FileIdentity& model) = 0;
  /// From now on until the file is closed or replaced, no other process may
  /// open it for writing. False when the name this file was opened under
  /// leads to another file now, or while another process holds it open for
  /// writing. Where a replaced file stays open (POSIX), what is written to it
  /// afterwards is read back instead, and this does nothing.
  virtual bool deny_writes() = 0;
  /// Whether another process still holds this file open, and could still
  /// write it.
  virtual OpenElsewhere open_elsewhere() = 0;
  /// Asks the system to forget its cached copy of the file's bytes once
  /// they are synced, so that the next reading of them comes from the
  /// device (Linux); elsewhere nothing.
  virtual void drop_cached() {}
  /// What was written through this opening, for a file opened for
  /// appending or created exclusively; nothing known for the others.
  virtual WrittenBytes written() const { return WrittenBytes{0, 0, 0, true}; }
};

/// What is left of a file once its name is removed: on POSIX its last
/// reference, whose closing frees its space. On a disk that is told of
/// every freed block (ext4 mounted with discard) that closing waits for the
/// disk, so it may be left to another thread. Let go of by destruction.
class RemovedFile {
 public:
  virtual ~RemovedFile() = default;
};

/// What came of removing a file only while it is the file looked at.
struct Removal {
  bool removed = false;               ///< false: another file had the name, and it stays
  std::unique_ptr<RemovedFile> rest;  ///< what is left to let go of, if anything
};

class FileSystem {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~FileSystem() = default;

  /// The time on a clock that only goes forward, for the waits of those
  /// who work beside other programs on the same files.
  virtual Clock::time_point now() { return Clock::now(); }
  /// Returns once now() has reached `when`; at once when it has.
  virtual void sleep_until(Clock::time_point when) { std::this_thread::sleep_until(when); }
  /// How many calls on different files (looks, renames, deletions) this
  /// file system is best given at once, from as many threads: more than
  /// one where each waits on a disk and those waits overlap. One means it
  /// is used from one thread only, every call after the last.
  virtual unsigned calls_at_once() const { return 1; }

  /// An existing regular file; others may go on reading and writing it.
  /// Missing: 63. Anything else of that name (a directory, a pipe, a device)
  /// is refused with 75 without waiting for it.
  virtual std::unique_ptr<File> open_for_reading(const SjisString& name) = 0;
  /// A new, empty file, never one that exists (64); others may only read it.
  /// Its directory missing: 55. Held under its lock as open_for_appending's.
  std::unique_ptr<File> create_exclusively(const SjisString& name);
  /// An existing regular file continued, or a missing one created; others
  /// may only read it, and anything but a regular file is refused with 75.
  /// Every write goes to the file's end (O_APPEND), except that a last byte
  /// 26 is cut off right before the first write; position() starts at the
  /// end, or over that 26. One program at a time writes the file: it is
  /// held under its lock (try_lock) from its opening to its closing, and
  /// while another open file holds the lock this waits about two seconds,
  /// then raises 75 ("another program is writing the card file"), having
  /// written nothing. Where the file system offers no lock, the file is
  /// opened without one.
  std::unique_ptr<File> open_for_appending(const SjisString& name);
  /// Reads back, through a fresh opening of `name`, the bytes that one
  /// opening wrote (after they were synced), and raises 75 ("the card file
  /// no longer holds the cards written") when the file does not hold them
  /// where they went: shortened, changed, replaced by another file, or
  /// unreadable. Nothing held in memory but a block at a time.
  void read_back(const SjisString& name, const WrittenBytes& written);
  /// A new, empty file that is to take the place of another (64 when one of
  /// that name exists): others may read and write it, it may be renamed
  /// while open, and every write goes to its end.
  virtual std::unique_ptr<File> create_replacement(const SjisString& name) = 0;
  /// Puts the open file `replacement`, named `from`, in the place of `to`
  /// in one step: at every moment `to` is either the old file or the new
  /// one, whole, and the rename is on the disk when this returns. `old` is
  /// the file that `to` names, held open by the caller; it stays open where
  /// the platform allows (so that what still reaches it can be read), and
  /// is closed where an open file cannot be replaced. False, with nothing
  /// changed, when the file at `to` is found not to be `old` at the swap
  /// (Linux: the two names are exchanged in one step, what came back is
  /// looked at, and exchanged back when it is another file); elsewhere the
  /// caller's look right before is all there is. Windows: false as well,
  /// with nothing changed but `old` perhaps closed, when another program
  /// holds `to` open so that it cannot be replaced at that moment.
  virtual bool replace(File& replacement, const SjisString& from, File& old, const SjisString& to) = 0;
  /// Gives `from` the name `to` in one step; when a file of that name
  /// exists, 64, and nothing changes.
  virtual void rename_without_replacing(const SjisString& from, const SjisString& to) = 0;
  /// Deletes a file: 63 when missing, 75 when refused.
  virtual void remove(const SjisString& name) = 0;
  /// Deletes the file `name` leads to only when it is `looked` still
  /// (FileIdentity::same_as); another file of that name stays. 63 when
  /// missing. The look is at the file that is deleted, where the platform
  /// can hold it for that, and the freeing of its space may come back in
  /// `rest`, to be let go of later.
  virtual Removal remove_if_same(const SjisString& name, const FileIdentity& looked);
  /// True when a file of that name can be found (also when another process
  /// holds it).
  virtual bool exists(const SjisString& name) = 0;
  /// True when the name is an ordinary file, not a directory, FIFO or
  /// device; found without opening it, which could wait for a writer.
  virtual bool is_regular_file(const SjisString& name) = 0;
  /// The identity of the file a name leads to; 63 when missing.
  virtual FileIdentity identity(const SjisString& name) = 0;
  /// The name of the file that a name leads to through symbolic links,
  /// which is the name itself when it is none.
  virtual SjisString linked_file(const SjisString& name) = 0;
  /// Waits until the names in the directory that holds `name` are on the
  /// disk as they stand.
  virtual void sync_directory_of(const SjisString& name) = 0;
  /// A file of this process alone, empty, read and written, that nobody
  /// else can open and that goes when it is closed or the program ends: on
  /// POSIX in the directory that holds `beside`, without a name (Linux) or
  /// with one for the moment it takes to remove it; on Windows in the
  /// user's temporary directory, removed at its closing. Nothing where the
  /// file system has none to give.
  virtual std::unique_ptr<File> create_scratch(const SjisString& beside) {
    (void)beside;
    return nullptr;
  }

 protected:
  /// create_exclusively without the lock.
  virtual std::unique_ptr<File> create_new_file(const SjisString& name) = 0;
  /// open_for_appending without the lock; nothing while another program
  /// holds the file open for writing where the system tells so at the
  /// opening (Windows' sharing).
  virtual std::unique_ptr<File> open_appending(const SjisString& name) = 0;
};

/// The operating system's own files.
FileSystem& real_file_system();

/// How many calls at once a real file system offers: `usual`, unless
/// `setting` (MAIL2REN_DELETIONS_AT_ONCE) is a whole number from 1 to 64,
/// for a disk or share that does better one file at a time, or for a
/// trace that needs the calls in the same order on every run.
unsigned calls_at_once_as_set(const char* setting, unsigned usual);

/// True when a typed file name already says where it lies: it holds ":" or
/// "\" (as bytes), or, on POSIX, "/".
bool name_has_directory_part(std::string_view name);

/// True when two names of one directory's entries name the same file, as
/// this system compares names: byte for byte on POSIX; on Windows without
/// regard to the case of ASCII letters (the bytes of a double-byte
/// character always as they are).
bool same_file_name(std::string_view a, std::string_view b);

/// Makes `directory` the working directory of the process: 63 when it
/// cannot be found, 75 when it may not be entered.
void change_directory(const SjisString& directory);

/// A name as this system writes file names for its user: without a leading
/// ".\", and with "/" between directories on POSIX.
SjisString shown_file_name(std::string_view name);

}  // namespace mail2ren
