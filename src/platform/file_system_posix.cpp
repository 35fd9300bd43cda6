// Files on POSIX. Names arrive in the dialogue's DOS form and in CP932.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "platform/cp932_posix.h"
#include "text/failure.h"
#include "platform/file_system.h"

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

/// A DOS-form CP932 name with "/" for each "\" that is a character of its
/// own.
std::string with_slashes(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(name[i]);
    if (is_lead_byte(b) && i + 1 < name.size()) {
      out += name[i];
      out += name[++i];
    } else {
      out += b == '\\' ? '/' : name[i];
    }
  }
  return out;
}

/// The file system's name for a DOS-form CP932 name: with slashes, and where
/// the environment's locale names UTF-8 or EUC-JP converted to it (kept as
/// bytes when it is not valid CP932). A name typed at the console thus lands
/// on the disk as it was typed; --encoding and MAIL2REN_ENCODING change only
/// what the screen shows, never which file is meant.
std::string posix_name(const SjisString& name) {
  std::string out = with_slashes(name);
  const ConsoleEncoding names = locale_encoding().encoding;
  if (names != ConsoleEncoding::cp932) {
    std::string converted;
    if (cp932_to_encoding_exact(out, names, converted)) return converted;
  }
  return out;
}

[[noreturn]] void raise_errno(int err, Action action, const SjisString& name) {
  raise_failure(error_number(err, action), name);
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
  id.modified = static_cast<std::int64_t>(modified.tv_sec) * 1000000000 + modified.tv_nsec;
  id.links = static_cast<std::uint64_t>(st.st_nlink);
  return id;
}

class PosixFile final : public File {
 public:
  PosixFile(int fd, SjisString name) : fd_(fd), name_(std::move(name)) {}
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  std::uint64_t size() override { return identity().size; }

  std::size_t read_some(char* buffer, std::size_t n) override {
    for (;;) {
      ssize_t got = ::read(fd_, buffer, n);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) raise_errno(errno, Action::other, name_);
    }
  }

  void write_all(std::string_view bytes) override {
    while (!bytes.empty()) {
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        raise_errno(errno, Action::other, name_);
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  std::uint64_t position() override {
    off_t at = lseek(fd_, 0, SEEK_CUR);
    if (at < 0) raise_errno(errno, Action::other, name_);
    return static_cast<std::uint64_t>(at);
  }

  void truncate(std::uint64_t size) override {
    const auto at = static_cast<off_t>(size);
    for (;;) {
      if (ftruncate(fd_, at) == 0) break;
      if (errno != EINTR) raise_errno(errno, Action::other, name_);
    }
    if (lseek(fd_, at, SEEK_SET) < 0) raise_errno(errno, Action::other, name_);
  }

  void sync() override {
    if (fsync(fd_) != 0) raise_errno(errno, Action::other, name_);
  }

  FileIdentity identity() override {
    struct stat st {};
    if (fstat(fd_, &st) != 0) raise_errno(errno, Action::other, name_);
    return identity_of(st);
  }

  void close() override {
    if (fd_ < 0) return;
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) raise_errno(errno, Action::other, name_);
  }

 private:
  int fd_;
  SjisString name_;  // for the error report
};

class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> open_for_reading(const SjisString& name) override {
    int fd = ::open(posix_name(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) raise_errno(errno, Action::reading, name);
    auto file = std::make_unique<PosixFile>(fd, name);
    struct stat st {};
    if (fstat(fd, &st) != 0) raise_errno(errno, Action::reading, name);
    if (S_ISDIR(st.st_mode)) raise_errno(EISDIR, Action::reading, name);
    return file;
  }

  std::unique_ptr<File> create_exclusively(const SjisString& name) override {
    int fd = ::open(posix_name(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) raise_errno(errno, Action::creating, name);
    return std::make_unique<PosixFile>(fd, name);
  }

  std::unique_ptr<File> open_for_appending(const SjisString& name) override {
    int fd = ::open(posix_name(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) raise_errno(errno, Action::creating, name);
    auto file = std::make_unique<PosixFile>(fd, name);
    struct stat st {};
    if (fstat(fd, &st) != 0) raise_errno(errno, Action::other, name);
    off_t end = st.st_size;
    if (end > 0) {
      // A final end-of-file mark is overwritten by what is appended.
      char last = 0;
      if (pread(fd, &last, 1, end - 1) == 1 && last == 26) --end;
    }
    if (lseek(fd, end, SEEK_SET) < 0) raise_errno(errno, Action::other, name);
    return file;
  }

  void replace(const SjisString& from, const SjisString& to) override {
    std::string source = posix_name(from);
    std::string target = posix_name(to);
    struct stat st {};
    // The new file takes the old one's permissions.
    if (::stat(target.c_str(), &st) == 0) ::chmod(source.c_str(), st.st_mode & 07777);
    if (::rename(source.c_str(), target.c_str()) != 0) raise_errno(errno, Action::other, to);
    // The rename itself must reach the disk before anything relies on it.
    std::string::size_type slash = target.rfind('/');
    std::string directory = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      fsync(dir);
      ::close(dir);
    }
  }

  void remove(const SjisString& name) override {
    if (::unlink(posix_name(name).c_str()) != 0) raise_errno(errno, Action::deleting, name);
  }

  bool exists(const SjisString& name) override {
    struct stat st {};
    if (::stat(posix_name(name).c_str(), &st) == 0) return true;
    return errno != ENOENT && errno != ENOTDIR;
  }

  bool is_regular_file(const SjisString& name) override {
    struct stat st {};
    return ::stat(posix_name(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }
};

}  // namespace

FileSystem& real_file_system() {
  static PosixFileSystem file_system;
  return file_system;
}

SjisString name_for_user(std::string_view name) {
  if (name.starts_with(".\\")) name.remove_prefix(2);
  return with_slashes(name);
}

bool name_has_directory_part(std::string_view name) {
  return name.find_first_of(":\\/") != std::string_view::npos;
}

void change_directory(const SjisString& directory) {
  if (::chdir(posix_name(directory).c_str()) != 0) raise_errno(errno, Action::reading, directory);
}

SjisString shown_file_name(std::string_view name) {
  std::string shown = with_slashes(name);
  if (shown.starts_with("./") && shown.size() > 2) shown.erase(0, 2);
  return shown;
}

}  // namespace mail2ren
