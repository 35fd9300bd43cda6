// Files on Windows. Names arrive in the dialogue's DOS form and in CP932;
// they go to the wide-character API, so that a name means the same file
// whatever code page the machine runs with.

#include <windows.h>

#include <memory>
#include <string>

#include "text/failure.h"
#include "platform/file_system.h"

namespace mail2ren {
namespace {

constexpr UINT cp932 = 932;

/// The system's error number for a Windows error code.
int error_number(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
      return error::file_not_found;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DIRECTORY:
      return error::bad_file_name;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return error::file_exists;
    case ERROR_CANNOT_MAKE:
      return error::cannot_create;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_DRIVE_LOCKED:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_USER_MAPPED_FILE:
    case ERROR_DELETE_PENDING:
      return error::access_denied;
    case ERROR_TOO_MANY_OPEN_FILES:
      return error::too_many_files;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return error::out_of_memory;
    case ERROR_WRITE_PROTECT:
      return error::write_protected;
    case ERROR_NOT_READY:
      return error::drive_not_ready;
    case ERROR_NOT_DOS_DISK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_UNRECOGNIZED_MEDIA:
      return error::unreadable_medium;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return error::disk_full;
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
      return error::device_failure;
    default:
      return error::system_failure;
  }
}

[[noreturn]] void raise_last_error(const SjisString& name) { raise_failure(error_number(GetLastError()), name); }

/// The wide-character name of a CP932 name. A name that is not CP932 text
/// cannot name any file.
std::wstring wide_name(const SjisString& name) {
  if (name.empty()) raise_failure(error::bad_file_name, name);
  const int size = static_cast<int>(name.size());
  int wide_size = MultiByteToWideChar(cp932, MB_ERR_INVALID_CHARS, name.data(), size, nullptr, 0);
  if (wide_size <= 0) raise_failure(error::bad_file_name, name);
  std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
  MultiByteToWideChar(cp932, MB_ERR_INVALID_CHARS, name.data(), size, wide.data(), wide_size);
  return wide;
}


HANDLE open_native(const SjisString& name, DWORD access, DWORD share, DWORD disposition) {
  HANDLE h = CreateFileW(wide_name(name).c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) raise_last_error(name);
  return h;
}

FileIdentity identity_of(HANDLE h, const SjisString& name) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) raise_last_error(name);
  FileIdentity id;
  id.device = info.dwVolumeSerialNumber;
  id.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  id.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  id.modified = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                          info.ftLastWriteTime.dwLowDateTime);
  id.links = info.nNumberOfLinks;
  return id;
}

class WindowsFile final : public File {
 public:
  WindowsFile(HANDLE handle, SjisString name) : handle_(handle), name_(std::move(name)) {}
  WindowsFile(const WindowsFile&) = delete;
  WindowsFile& operator=(const WindowsFile&) = delete;
  ~WindowsFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  HANDLE handle() const { return handle_; }

  std::uint64_t size() override {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_, &size)) raise_last_error(name_);
    return static_cast<std::uint64_t>(size.QuadPart);
  }

  std::size_t read_some(char* buffer, std::size_t n) override {
    DWORD want = n > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n);
    DWORD got = 0;
    if (!ReadFile(handle_, buffer, want, &got, nullptr)) {
      if (GetLastError() == ERROR_HANDLE_EOF) return 0;
      raise_last_error(name_);
    }
    return got;
  }

  void write_all(std::string_view bytes) override {
    while (!bytes.empty()) {
      DWORD want = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
      DWORD done = 0;
      if (!WriteFile(handle_, bytes.data(), want, &done, nullptr)) raise_last_error(name_);
      if (done == 0) raise_failure(error::disk_full, name_);
      bytes.remove_prefix(done);
    }
  }

  std::uint64_t position() override {
    LARGE_INTEGER zero{};
    LARGE_INTEGER at{};
    if (!SetFilePointerEx(handle_, zero, &at, FILE_CURRENT)) raise_last_error(name_);
    return static_cast<std::uint64_t>(at.QuadPart);
  }

  void truncate(std::uint64_t size) override {
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFilePointerEx(handle_, at, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_)) raise_last_error(name_);
  }

  void sync() override {
    if (!FlushFileBuffers(handle_)) raise_last_error(name_);
  }

  FileIdentity identity() override { return identity_of(handle_, name_); }

  void close() override {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    HANDLE h = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(h)) raise_last_error(name_);
  }

 private:
  HANDLE handle_;
  SjisString name_;  // for the error report
};

class WindowsFileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> open_for_reading(const SjisString& name) override {
    // AL-Mail may hold its files open for writing while they are read here.
    HANDLE h = open_native(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    return std::make_unique<WindowsFile>(h, name);
  }

  std::unique_ptr<File> create_exclusively(const SjisString& name) override {
    HANDLE h = open_native(name, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW);
    return std::make_unique<WindowsFile>(h, name);
  }

  std::unique_ptr<File> open_for_appending(const SjisString& name) override {
    HANDLE h = open_native(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS);
    auto file = std::make_unique<WindowsFile>(h, name);
    LARGE_INTEGER end{};
    if (!GetFileSizeEx(h, &end)) raise_last_error(name);
    if (end.QuadPart > 0) {
      // A final end-of-file mark is overwritten by what is appended.
      LARGE_INTEGER last{};
      last.QuadPart = end.QuadPart - 1;
      char byte = 0;
      DWORD got = 0;
      if (SetFilePointerEx(h, last, nullptr, FILE_BEGIN) && ReadFile(h, &byte, 1, &got, nullptr) && got == 1 &&
          byte == 26)
        end = last;
    }
    if (!SetFilePointerEx(h, end, nullptr, FILE_BEGIN)) raise_last_error(name);
    return file;
  }

  void replace(const SjisString& from, const SjisString& to) override {
    std::wstring source = wide_name(from);
    std::wstring target = wide_name(to);
    // The new file takes the old one's attributes (a read-only old file is
    // refused by the move below, so nothing is deleted after it).
    DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      attributes &= FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
      SetFileAttributesW(source.c_str(), attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes);
    }
    // A rename within one directory that replaces its target: the target is
    // the old file or the new one at every moment. Write-through makes the
    // call return only once the rename is on the disk.
    if (!MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      raise_last_error(to);
  }

  void remove(const SjisString& name) override {
    if (!DeleteFileW(wide_name(name).c_str())) raise_last_error(name);
  }

  bool exists(const SjisString& name) override;

  bool is_regular_file(const SjisString& name) override {
    std::wstring wide;
    try {
      wide = wide_name(name);
    } catch (const Failure&) {
      return false;
    }
    // Opened for no access at all, which never waits; a disk file is what
    // is left once directories and devices (a pipe, NUL, CON) are told apart.
    HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool regular = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
                         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    CloseHandle(h);
    return regular;
  }
};

bool WindowsFileSystem::exists(const SjisString& name) {
  std::wstring wide;
  try {
    wide = wide_name(name);
  } catch (const Failure&) {
    return false;
  }
  if (GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_NOT_READY:
      return false;
    default:
      // In use by another process, or otherwise there but not to be looked at.
      return true;
  }
}

}  // namespace

FileSystem& real_file_system() {
  static WindowsFileSystem file_system;
  return file_system;
}

SjisString name_for_user(std::string_view name) {
  if (name.starts_with(".\\")) name.remove_prefix(2);
  return SjisString(name);
}

bool name_has_directory_part(std::string_view name) {
  // As bytes: the trail byte of a double-byte character may be "\" too, and
  // a typed name holding one is still taken as it stands.
  return name.find_first_of(":\\") != std::string_view::npos;
}

void change_directory(const SjisString& directory) {
  if (!SetCurrentDirectoryW(wide_name(directory).c_str())) raise_last_error(directory);
}

SjisString shown_file_name(std::string_view name) {
  SjisString shown(name);
  if (shown.starts_with(".\\") && shown.size() > 2) shown.erase(0, 2);
  return shown;
}

}  // namespace mail2ren
