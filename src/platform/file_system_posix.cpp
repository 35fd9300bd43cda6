// Files on POSIX. Names arrive in the dialogue's DOS form and in CP932.

#include <algorithm>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "platform/cp932_posix.h"
#include "platform/file_system.h"
#include "platform/stop_signals.h"
#include "platform/write_behind.h"
#include "text/failure.h"

namespace mail2ren {
namespace {

enum class Action { reading, creating, deleting, other };

/// The system's error number for errno after a failed file operation.
int error_number(int err, Action action) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      // A missing file to read or delete is 63 wherever it is; a file that
      // cannot be created because its directory is missing is a bad name.
      return action == Action::creating ? error::bad_file_name : error::file_not_found;
    case ENAMETOOLONG:
    case ELOOP:
      return error::bad_file_name;
    case EEXIST:
      return error::file_exists;
    case EACCES:
    case EPERM:
    case EBUSY:
    case ETXTBSY:
    case EISDIR:
    case EAGAIN:  // a lease or a mandatory lock of another process
      return error::access_denied;
    case EMFILE:
    case ENFILE:
      return error::too_many_files;
    case ENOMEM:
      return error::out_of_memory;
    case EROFS:
      return error::write_protected;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return error::disk_full;
    case EIO:
      return error::device_failure;
    default:
      return error::system_failure;
  }
}

/// A DOS-form CP932 name given "/" for each "\" that is a character of its
/// own.
void put_slashes(std::string& out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto b = static_cast<unsigned char>(out[i]);
    if (is_lead_byte(b))
      ++i;  // its second byte, which may be a "\\" byte, stays
    else if (b == '\\')
      out[i] = '/';
  }
}

std::string with_slashes(std::string_view name) {
  std::string out(name);
  put_slashes(out);
  return out;
}

/// The file system's name for a DOS-form CP932 name: with slashes, and where
/// the environment's locale names UTF-8 or EUC-JP converted to it (kept as
/// bytes when it is not valid CP932). A name typed at the console thus lands
/// on the disk as it was typed; --encoding and MAIL2REN_ENCODING change only
/// what the screen shows, never which file is meant. Written over `out`,
/// which keeps its room: every mail's file name passes through here.
void posix_name_into(const SjisString& name, std::string& out) {
  out.assign(name);
  put_slashes(out);
  // A name of ASCII bytes alone, as every message file's is, is the same
  // text in each of them: the conversion, made for every mail, is spared.
  const bool ascii = std::none_of(out.begin(), out.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  const ConsoleEncoding names = locale_encoding().encoding;
  if (!ascii && names != ConsoleEncoding::cp932) {
    std::string converted;
    if (cp932_to_encoding_exact(out, names, converted)) out = std::move(converted);
  }
}

std::string posix_name(const SjisString& name) {
  std::string out;
  posix_name_into(name, out);
  return out;
}

/// A file about to be made under `name` gets it as the locale spells it: a
/// locale that shows no Japanese (C, POSIX, a Latin one) has no spelling for
/// a name beyond ASCII, and taking its CP932 bytes would name the file with
/// other characters than those the user sees; it is refused instead.
void check_spellable(const SjisString& name) {
  const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii || locale_encoding().shows_japanese) return;
  // In both languages: the platform does not know which one the console
  // speaks, and a person at either must read why.
  raise_failure(error::bad_file_name,
                name +
                    // （このロケールではこの名前を書けません。UTF-8 のロケールなら書けます / the
                    // locale has no spelling for this name; a UTF-8 locale has: LC_ALL=C.UTF-8）
                    " \x81i\x82\xB1\x82\xCC\x83\x8D\x83P\x81[\x83\x8B\x82\xC5\x82\xCD\x82\xB1\x82\xCC\x96\xBC"
                    "\x91O\x82\xF0\x8F\x91\x82\xAF\x82\xDC\x82\xB9\x82\xF1\x81\x42UTF-8 \x82\xCC\x83\x8D\x83P"
                    "\x81[\x83\x8B\x82\xC8\x82\xE7\x8F\x91\x82\xAF\x82\xDC\x82\xB7 / the locale has no spelling for "
                    "this name; a UTF-8 locale has: LC_ALL=C.UTF-8\x81j");
}

/// The system's name for a name of the file system: posix_name undone.
SjisString sjis_name(const std::string& native) {
  std::string cp932;
  if (encoding_to_cp932_exact(native, locale_encoding().encoding, cp932)) return cp932;
  return native;
}

/// The directory part of a file system name, "." when there is none.
std::string directory_of(const std::string& native) {
  std::string::size_type slash = native.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : native.substr(0, slash);
}

[[noreturn]] void raise_errno(int err, Action action, const SjisString& name) {
  raise_failure(error_number(err, action), name);
}

/// Runs a call that a signal may interrupt: a stop signal ends the wait, as
/// anywhere else the system waits; any other signal has the call made again.
template <class Call>
auto interruptible(Call call) {
  for (;;) {
    auto result = call();
    if (result >= 0 || errno != EINTR) return result;
    check_stop_signal();
  }
}

FileIdentity identity_of(const struct stat& st) {
  FileIdentity id;
  id.device = static_cast<std::uint64_t>(st.st_dev);
  id.file = static_cast<std::uint64_t>(st.st_ino);
  id.size = static_cast<std::uint64_t>(st.st_size);
#if defined(__APPLE__)
  const struct timespec& modified = st.st_mtimespec;
#else
  const struct timespec& modified = st.st_mtim;
#endif
#if defined(__APPLE__)
  const struct timespec& changed = st.st_ctimespec;
#else
  const struct timespec& changed = st.st_ctim;
#endif
  id.modified = static_cast<std::int64_t>(modified.tv_sec) * 1000000000 + modified.tv_nsec;
  id.changed = static_cast<std::int64_t>(changed.tv_sec) * 1000000000 + changed.tv_nsec;
  id.links = static_cast<std::uint64_t>(st.st_nlink);
  id.owner = static_cast<std::uint32_t>(st.st_uid);
  id.group = static_cast<std::uint32_t>(st.st_gid);
  id.mode = static_cast<std::uint32_t>(st.st_mode & 07777);
  return id;
}

/// A directory held open, for opening the files in it by their names alone.
struct HeldDirectory {
  HeldDirectory(std::string p, int descriptor) : path(std::move(p)), fd(descriptor) {}
  HeldDirectory(const HeldDirectory&) = delete;
  HeldDirectory& operator=(const HeldDirectory&) = delete;
  ~HeldDirectory() { ::close(fd); }
  const std::string path;  ///< as the names opened in it spell it
  const int fd;
};

/// The directory of the files open for reading, held open while any of
/// them is: a folder's box file stays open while its message files are
/// read one after another, and each of them is opened relative to the
/// directory instead of being looked for from the working directory again.
/// The box file and its mails are thus read from the one directory. Once
/// no such file is open, the directory goes, and the next opening looks
/// for it by its name again.
thread_local std::weak_ptr<HeldDirectory> reading_directory;

class PosixFile final : public File {
 public:
  PosixFile(int fd, SjisString name, std::shared_ptr<HeldDirectory> directory = nullptr)
      : fd_(fd), name_(std::move(name)), directory_(std::move(directory)) {}
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  std::uint64_t size() override { return identity().size; }

  std::size_t read_some(char* buffer, std::size_t n) override {
    ssize_t got = interruptible([&] { return ::read(fd_, buffer, n); });
    if (got < 0) raise_errno(errno, Action::other, name_);
    return static_cast<std::size_t>(got);
  }

  std::optional<std::size_t> read_some_held(char* buffer, std::size_t n) override {
#ifdef RWF_NOWAIT
    struct iovec into {buffer, n};
    // At the current position, which it moves on, as read() does.
    ssize_t got = interruptible([&] { return ::preadv2(fd_, &into, 1, -1, RWF_NOWAIT); });
    if (got >= 0) return static_cast<std::size_t>(got);
    // Not held, or a system or file system that cannot tell: the caller
    // reads as it always does.
    if (errno == EAGAIN || errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS) return std::nullopt;
    raise_errno(errno, Action::other, name_);
#else
    return read_some(buffer, n);
#endif
  }

  void start_reading() override {
#ifdef POSIX_FADV_WILLNEED
    (void)posix_fadvise(fd_, 0, 0, POSIX_FADV_WILLNEED);
#endif
  }

  std::size_t read_at(std::uint64_t offset, char* buffer, std::size_t n) override {
    ssize_t got = interruptible([&] { return ::pread(fd_, buffer, n, static_cast<off_t>(offset)); });
    if (got < 0) raise_errno(errno, Action::other, name_);
    return static_cast<std::size_t>(got);
  }

  void write_all(std::string_view bytes) override {
    if (cut_ && !bytes.empty()) {
      // The end-of-file mark goes only now, and only if it is still the
      // file's last byte.
      char last = 0;
      if (size() == *cut_ + 1 && read_at(*cut_, &last, 1) == 1 && last == 26) truncate(*cut_);
      cut_.reset();
    }
    const std::size_t total = bytes.size();
    while (!bytes.empty()) {
      ssize_t n = interruptible([&] { return ::write(fd_, bytes.data(), bytes.size()); });
      if (n < 0) raise_errno(errno, Action::other, name_);
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (write_behind_.wrote(total)) hand_over_written();
  }

  std::uint64_t position() override {
    off_t at = lseek(fd_, 0, SEEK_CUR);
    if (at < 0) raise_errno(errno, Action::other, name_);
    return static_cast<std::uint64_t>(at);
  }

  void truncate(std::uint64_t size) override {
    cut_.reset();
    write_behind_.restart();
    const auto at = static_cast<off_t>(size);
    for (;;) {
      if (ftruncate(fd_, at) == 0) break;
      if (errno != EINTR) raise_errno(errno, Action::other, name_);
    }
    if (lseek(fd_, at, SEEK_SET) < 0) raise_errno(errno, Action::other, name_);
  }

  void sync() override {
    if (interruptible([&] { return fsync(fd_); }) != 0) raise_errno(errno, Action::other, name_);
  }

  FileIdentity identity() override {
    struct stat st {};
    if (fstat(fd_, &st) != 0) raise_errno(errno, Action::other, name_);
    return identity_of(st);
  }

  FileIdentity identity_when_opened() override { return opened_as ? *opened_as : identity(); }

  /// What the opening saw of the file, when it looked.
  std::optional<FileIdentity> opened_as;

  LockTry try_lock() override {
    // A lock of the open file itself: it goes with the file when the file
    // is renamed, and a second opening, of this process too, does not share it.
    if (interruptible([&] { return flock(fd_, LOCK_EX | LOCK_NB); }) == 0) return LockTry::taken;
    if (errno == EWOULDBLOCK) return LockTry::held_elsewhere;
    if (errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP) return LockTry::not_offered;
    raise_errno(errno, Action::other, name_);
  }

  void take_owner_and_mode(const FileIdentity& model) override {
    const FileIdentity now = identity();
    const bool new_owner = now.owner != model.owner || now.group != model.group;
    if (new_owner && fchown(fd_, static_cast<uid_t>(model.owner), static_cast<gid_t>(model.group)) != 0)
      raise_errno(errno, Action::other, name_);
    // A change of owner clears the set-user and set-group bits.
    if ((new_owner || now.mode != model.mode) && fchmod(fd_, static_cast<mode_t>(model.mode & 07777)) != 0)
      raise_errno(errno, Action::other, name_);
  }

  bool deny_writes() override {
    // Nothing to do: a replaced file stays open here, and what reaches it
    // afterwards is read back from it.
    return true;
  }

  OpenElsewhere open_elsewhere() override {
#ifdef F_SETLEASE
    // Linux grants a write lease only while no other open file refers to
    // the file; it is given back at once. A lease broken meanwhile would be
    // announced by SIGIO, which must not end the process.
    static const bool sigio_ignored = [] {
      signal(SIGIO, SIG_IGN);
      return true;
    }();
    (void)sigio_ignored;
    if (fcntl(fd_, F_SETLEASE, F_WRLCK) == 0) {
      fcntl(fd_, F_SETLEASE, F_UNLCK);
      return OpenElsewhere::no;
    }
    // Not the file's owner, or a file system without leases: nobody can tell.
    return errno == EAGAIN || errno == EBUSY ? OpenElsewhere::yes : OpenElsewhere::unknown;
#else
    return OpenElsewhere::unknown;
#endif
  }

  void drop_cached() override {
#ifdef POSIX_FADV_DONTNEED
    // Synced pages are clean, and a clean page asked to go does go: the
    // next reading of them comes from the device. A failure only means a
    // reading from the cache, which is no reason to stop.
    (void)posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED);
#endif
  }

  /// A final 26 at `at` is cut off right before the first write.
  void cut_before_first_write(std::uint64_t at) { cut_ = at; }

  /// Moves the position for the next read or write.
  void seek(std::uint64_t offset) {
    write_behind_.restart();
    if (lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) raise_errno(errno, Action::other, name_);
  }

  void close() override {
    if (fd_ < 0) return;
    int fd = fd_;
    fd_ = -1;
    const int closed = ::close(fd);
    const int err = errno;
    directory_.reset();
    if (closed != 0 && err != EINTR) raise_errno(err, Action::other, name_);
  }

 private:
  int fd_;
  SjisString name_;  // for the error report
  std::shared_ptr<HeldDirectory> directory_;  // while it is the one this file was opened in
  std::optional<std::uint64_t> cut_;
  WriteBehind write_behind_;

  /// What write_behind.h says, for the bytes written up to the position.
  void hand_over_written() {
#if defined(SYNC_FILE_RANGE_WRITE) && defined(POSIX_FADV_DONTNEED)
    const off_t end = lseek(fd_, 0, SEEK_CUR);
    if (end < 0) {
      write_behind_.restart();
      return;
    }
    const WriteBehind::Step step = write_behind_.step_at(static_cast<std::uint64_t>(end));
    // Advice only, whatever it answers. Without SYNC_FILE_RANGE_WAIT_* the
    // call looks at no failure of the device, so it leaves every such
    // failure to the sync, which must report it.
    (void)sync_file_range(fd_, static_cast<off_t>(step.hand_over.offset), static_cast<off_t>(step.hand_over.length),
                          SYNC_FILE_RANGE_WRITE);
    if (step.let_go.length > 0)
      (void)posix_fadvise(fd_, static_cast<off_t>(step.let_go.offset), static_cast<off_t>(step.let_go.length),
                          POSIX_FADV_DONTNEED);
#endif
  }
};

/// The directory that `native` lies in, held open, and the rest of the
/// name; nothing when the name has no directory part or the directory
/// cannot be opened, and the name is opened as it stands then.
std::shared_ptr<HeldDirectory> directory_for(const std::string& native, const char*& leaf) {
  const std::string::size_type slash = native.rfind('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 == native.size()) return nullptr;
  const std::string_view path(native.data(), slash);
  std::shared_ptr<HeldDirectory> held = reading_directory.lock();
  if (!held || held->path != path) {
    const std::string directory(path);
#ifdef O_PATH
    constexpr int only_to_open_in = O_PATH;  // no read permission needed
#else
    constexpr int only_to_open_in = O_RDONLY;
#endif
    const int fd =
        interruptible([&] { return ::open(directory.c_str(), only_to_open_in | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) return nullptr;
    held = std::make_shared<HeldDirectory>(directory, fd);
    // A file still open in the directory held before keeps that one.
    reading_directory = held;
  }
  leaf = native.c_str() + slash + 1;
  return held;
}

/// Opens a file that must be a regular one. O_NONBLOCK keeps a pipe or a
/// device from holding up the opening; on a regular file it means nothing.
/// A file opened for reading only is opened in the directory held for
/// reading.
std::unique_ptr<PosixFile> open_regular_file(const SjisString& name, int flags, Action action) {
  thread_local std::string native;
  posix_name_into(name, native);
  flags |= O_NONBLOCK | O_CLOEXEC;
  std::shared_ptr<HeldDirectory> directory;
  int fd = -1;
  if ((flags & O_ACCMODE) == O_RDONLY && !(flags & O_CREAT)) {
    const char* leaf = nullptr;
    directory = directory_for(native, leaf);
    if (directory) fd = interruptible([&] { return ::openat(directory->fd, leaf, flags); });
  }
  if (!directory) fd = interruptible([&] { return ::open(native.c_str(), flags, 0666); });
  if (fd < 0 && errno == EISDIR) raise_failure(error::access_denied, not_a_regular_file_detail(name));
  if (fd < 0) raise_errno(errno, action, name);
  auto file = std::make_unique<PosixFile>(fd, name, std::move(directory));
  struct stat st {};
  if (fstat(fd, &st) != 0) raise_errno(errno, Action::other, name);
  if (!S_ISREG(st.st_mode)) raise_failure(error::access_denied, not_a_regular_file_detail(name));
  // The reader of every mail asks for it next: one look at a file a mail.
  file->opened_as = identity_of(st);
  return file;
}

#ifdef O_PATH
/// A removed file still held, so that the last close, which frees its
/// space, comes when this goes.
class HeldRemovedFile final : public RemovedFile {
 public:
  explicit HeldRemovedFile(int fd) : fd_(fd) {}
  HeldRemovedFile(const HeldRemovedFile&) = delete;
  HeldRemovedFile& operator=(const HeldRemovedFile&) = delete;
  ~HeldRemovedFile() override { ::close(fd_); }

 private:
  const int fd_;
};
#endif

class PosixFileSystem final : public FileSystem {
 public:
  /// Nothing here is shared between calls but what the system keeps (the
  /// name conversion guards its own). A deletion waits on the disk mostly
  /// at the last close of the file (remove_if_same), which its caller lets
  /// go of on threads of its own; the steps in the directory then do best
  /// one at a time, since several take turns at the directory's lock. On
  /// ext4 mounted with discard, 100,000 mails took 5.4 to 9.1 s one at a
  /// time, 6.6 to 13.9 s with eight at once (four rounds each, taking
  /// turns); a share that waits on the network for every step may do
  /// better with more, as set.
  unsigned calls_at_once() const override {
    static const unsigned at_once = calls_at_once_as_set(std::getenv("MAIL2REN_DELETIONS_AT_ONCE"), 1);
    return at_once;
  }

  std::unique_ptr<File> open_for_reading(const SjisString& name) override {
    return open_regular_file(name, O_RDONLY, Action::reading);
  }

  std::unique_ptr<File> create_new_file(const SjisString& name) override {
    check_spellable(name);
    int fd = interruptible(
        [&] { return ::open(posix_name(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
    if (fd < 0) raise_errno(errno, Action::creating, name);
    return std::make_unique<PosixFile>(fd, name);
  }

  std::unique_ptr<File> create_scratch(const SjisString& beside) override {
    const std::string directory = directory_of(posix_name(beside));
#ifdef O_TMPFILE
    // A file that never has a name: neither a kill nor a power cut leaves
    // anything of it behind.
    int fd = interruptible([&] { return ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); });
    if (fd >= 0) return std::make_unique<PosixFile>(fd, beside);
    // Not every file system makes such files; a name removed at once does.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) raise_errno(errno, Action::creating, beside);
#endif
    std::string name = directory + "/.mail2ren-scratch-XXXXXX";
    int named = ::mkstemp(name.data());
    if (named < 0) raise_errno(errno, Action::creating, beside);
    auto file = std::make_unique<PosixFile>(named, beside);
    (void)fcntl(named, F_SETFD, FD_CLOEXEC);
    if (::unlink(name.c_str()) != 0) raise_errno(errno, Action::other, beside);
    return file;
  }

  std::unique_ptr<File> create_replacement(const SjisString& name) override {
    // Only the owner may read it until it is given the old file's mode.
    int fd = interruptible([&] {
      return ::open(posix_name(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
    });
    if (fd < 0) raise_errno(errno, Action::creating, name);
    return std::make_unique<PosixFile>(fd, name);
  }

  std::unique_ptr<File> open_appending(const SjisString& name) override {
    if (!exists(name)) check_spellable(name);
    // Every write goes to the end, wherever another opening has left it.
    std::unique_ptr<PosixFile> file = open_regular_file(name, O_RDWR | O_CREAT | O_APPEND, Action::creating);
    std::uint64_t end = file->size();
    if (end > 0) {
      // A final end-of-file mark gives way to what is appended.
      char last = 0;
      if (file->read_at(end - 1, &last, 1) == 1 && last == 26) file->cut_before_first_write(--end);
    }
    file->seek(end);
    return file;
  }

  bool replace(File&, const SjisString& from, File& old, const SjisString& to) override {
    const std::string source = posix_name(from);
    const std::string target = posix_name(to);
#ifdef RENAME_EXCHANGE
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
      // What came back under `from` is what stood at `to`: a file that
      // another program saved there since the caller's last look goes back.
      struct stat st {};
      if (::stat(source.c_str(), &st) != 0) raise_errno(errno, Action::other, from);
      if (!identity_of(st).same_file(old.identity())) {
        if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0)
          raise_errno(errno, Action::other, to);
        return false;
      }
      // The exchange must reach the disk before anything relies on it; the
      // old file, under the replacement's name now, goes after that (the
      // caller still holds it open).
      sync_directory_of(to);
      if (::unlink(source.c_str()) != 0) raise_errno(errno, Action::deleting, from);
      return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) raise_errno(errno, Action::other, to);
#endif
    if (::rename(source.c_str(), target.c_str()) != 0) raise_errno(errno, Action::other, to);
    // The rename itself must reach the disk before anything relies on it.
    sync_directory_of(to);
    return true;
  }

  void rename_without_replacing(const SjisString& from, const SjisString& to) override {
    const std::string source = posix_name(from);
    const std::string target = posix_name(to);
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) raise_errno(errno, Action::reading, to);
#endif
    // Without that rename: a second name, which is never made over an
    // existing file, and the first one removed.
    if (::link(source.c_str(), target.c_str()) != 0) raise_errno(errno, Action::reading, to);
    if (::unlink(source.c_str()) != 0) raise_errno(errno, Action::deleting, from);
  }

  void remove(const SjisString& name) override {
    if (::unlink(posix_name(name).c_str()) != 0) raise_errno(errno, Action::deleting, name);
  }

#ifdef O_PATH
  /// The file is held while it is looked at and its name removed (O_PATH:
  /// nothing is read, and a pipe or a device is not opened), so that its
  /// last close comes with the `rest` handed back, on whichever thread lets
  /// go of that. Through a symbolic link, as identity() looks: the link is
  /// what is removed then, and the file it leads to stays. With no
  /// descriptor to be had, the file is looked at and removed by its name,
  /// its space freed at once.
  Removal remove_if_same(const SjisString& name, const FileIdentity& looked) override {
    const std::string native = posix_name(name);
    const int fd = interruptible([&] { return ::open(native.c_str(), O_PATH | O_CLOEXEC); });
    if (fd < 0 && (errno == EMFILE || errno == ENFILE)) return FileSystem::remove_if_same(name, looked);
    if (fd < 0) raise_errno(errno, Action::reading, name);
    auto held = std::make_unique<HeldRemovedFile>(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) raise_errno(errno, Action::reading, name);
    if (!identity_of(st).same_as(looked)) return {};
    if (::unlink(native.c_str()) != 0) raise_errno(errno, Action::deleting, name);
    return {true, std::move(held)};
  }
#endif

  bool exists(const SjisString& name) override {
    struct stat st {};
    if (::stat(posix_name(name).c_str(), &st) == 0) return true;
    return errno != ENOENT && errno != ENOTDIR;
  }

  bool is_regular_file(const SjisString& name) override {
    struct stat st {};
    return ::stat(posix_name(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }

  FileIdentity identity(const SjisString& name) override {
    struct stat st {};
    if (::stat(posix_name(name).c_str(), &st) != 0) raise_errno(errno, Action::reading, name);
    return identity_of(st);
  }

  SjisString linked_file(const SjisString& name) override {
    std::string path = posix_name(name);
    bool linked = false;
    // As many links as the system itself follows before it gives up.
    for (int hops = 0; hops < 40; ++hops) {
      struct stat st {};
      if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return linked ? sjis_name(path) : name;
      std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
      ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
      if (n < 0) raise_errno(errno, Action::reading, name);
      target.resize(static_cast<std::size_t>(n));
      path = target.starts_with('/') ? target : directory_of(path) + "/" + target;
      linked = true;
    }
    raise_failure(error::bad_file_name, name);
  }

  void sync_directory_of(const SjisString& name) override {
    int dir = interruptible(
        [&] { return ::open(directory_of(posix_name(name)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (dir < 0) raise_errno(errno, Action::other, name);
    // A file system that cannot sync a directory says so with EINVAL; its
    // names are as safe as it makes them.
    int synced = interruptible([&] { return fsync(dir); });
    int err = errno;
    ::close(dir);
    if (synced != 0 && err != EINVAL) raise_errno(err, Action::other, name);
  }
};

}  // namespace

FileSystem& real_file_system() {
  static PosixFileSystem file_system;
  return file_system;
}

bool same_file_name(std::string_view a, std::string_view b) { return a == b; }

bool name_has_directory_part(std::string_view name) {
  return name.find_first_of(":\\/") != std::string_view::npos;
}

void change_directory(const SjisString& directory) {
  if (::chdir(posix_name(directory).c_str()) != 0) raise_errno(errno, Action::reading, directory);
  // A relative name leads elsewhere now; files open in the directory held
  // keep it until they close.
  reading_directory.reset();
}

SjisString shown_file_name(std::string_view name) {
  std::string shown = with_slashes(name);
  if (shown.starts_with("./") && shown.size() > 2) shown.erase(0, 2);
  return shown;
}

}  // namespace mail2ren
