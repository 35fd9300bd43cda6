// Files on POSIX. Names arrive in the dialogue's DOS form and in CP932.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/cp932_posix.h"
#include "text/failure.h"
#include "platform/native_file.h"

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

/// The file system's name for a DOS-form CP932 name: a "\" that is a
/// character of its own becomes "/", and where the environment's locale
/// names UTF-8 or EUC-JP the name is converted to it (kept as bytes when it
/// is not valid CP932). A name typed at the console thus lands on the disk
/// as it was typed; --encoding and MAIL2REN_ENCODING change only what the
/// screen shows, never which file is meant.
std::string posix_name(const SjisString& name) {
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

}  // namespace

NativeFile::NativeFile(std::intptr_t handle, SjisString name) : handle_(handle), name_(std::move(name)) {}

NativeFile::NativeFile(NativeFile&& other) noexcept : handle_(other.handle_), name_(std::move(other.name_)) {
  other.handle_ = -1;
}

NativeFile& NativeFile::operator=(NativeFile&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = other.handle_;
    name_ = std::move(other.name_);
    other.handle_ = -1;
  }
  return *this;
}

NativeFile::~NativeFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

NativeFile NativeFile::open_for_reading(const SjisString& name) {
  int fd = ::open(posix_name(name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) raise_errno(errno, Action::reading, name);
  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    raise_errno(err, Action::reading, name);
  }
  return NativeFile(fd, name);
}

NativeFile NativeFile::create_new(const SjisString& name) {
  int fd = ::open(posix_name(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) raise_errno(errno, Action::creating, name);
  return NativeFile(fd, name);
}

NativeFile NativeFile::open_for_appending(const SjisString& name) {
  int fd = ::open(posix_name(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) raise_errno(errno, Action::creating, name);
  NativeFile file(fd, name);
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

std::uint64_t NativeFile::size() const {
  struct stat st {};
  if (fstat(static_cast<int>(handle_), &st) != 0) raise_errno(errno, Action::other, name_);
  return static_cast<std::uint64_t>(st.st_size);
}

std::size_t NativeFile::read_some(char* buffer, std::size_t n) {
  for (;;) {
    ssize_t got = ::read(static_cast<int>(handle_), buffer, n);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) raise_errno(errno, Action::other, name_);
  }
}

void NativeFile::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      raise_errno(errno, Action::other, name_);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void NativeFile::sync() {
  if (fsync(static_cast<int>(handle_)) != 0) raise_errno(errno, Action::other, name_);
}

void NativeFile::close() {
  if (handle_ < 0) return;
  int fd = static_cast<int>(handle_);
  handle_ = -1;
  if (::close(fd) != 0 && errno != EINTR) raise_errno(errno, Action::other, name_);
}

void remove_native_file(const SjisString& name) {
  if (::unlink(posix_name(name).c_str()) != 0) raise_errno(errno, Action::deleting, name);
}

void replace_native_file(const SjisString& from, const SjisString& to) {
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

bool native_file_exists(const SjisString& name) {
  struct stat st {};
  if (::stat(posix_name(name).c_str(), &st) == 0) return true;
  return errno != ENOENT && errno != ENOTDIR;
}

}  // namespace mail2ren

namespace mail2ren {

bool name_has_directory_part(std::string_view name) {
  return name.find_first_of(":\\/") != std::string_view::npos;
}

}  // namespace mail2ren
