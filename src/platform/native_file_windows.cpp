// Files on Windows. Names arrive in the dialogue's DOS form and in CP932;
// they go to the wide-character API, so that a name means the same file
// whatever code page the machine runs with.

#include <windows.h>

#include <string>

#include "text/failure.h"
#include "platform/native_file.h"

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

HANDLE as_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }
std::intptr_t as_value(HANDLE h) { return reinterpret_cast<std::intptr_t>(h); }
const std::intptr_t no_handle = as_value(INVALID_HANDLE_VALUE);

HANDLE open_native(const SjisString& name, DWORD access, DWORD share, DWORD disposition) {
  HANDLE h = CreateFileW(wide_name(name).c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) raise_last_error(name);
  return h;
}

}  // namespace

NativeFile::NativeFile(std::intptr_t handle, SjisString name) : handle_(handle), name_(std::move(name)) {}

NativeFile::NativeFile(NativeFile&& other) noexcept : handle_(other.handle_), name_(std::move(other.name_)) {
  other.handle_ = no_handle;
}

NativeFile& NativeFile::operator=(NativeFile&& other) noexcept {
  if (this != &other) {
    if (handle_ != no_handle) CloseHandle(as_handle(handle_));
    handle_ = other.handle_;
    name_ = std::move(other.name_);
    other.handle_ = no_handle;
  }
  return *this;
}

NativeFile::~NativeFile() {
  if (handle_ != no_handle) CloseHandle(as_handle(handle_));
}

NativeFile NativeFile::open_for_reading(const SjisString& name) {
  // AL-Mail may hold its files open for writing while they are read here.
  HANDLE h = open_native(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  return NativeFile(as_value(h), name);
}

NativeFile NativeFile::create_new(const SjisString& name) {
  HANDLE h = open_native(name, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW);
  return NativeFile(as_value(h), name);
}

NativeFile NativeFile::open_for_appending(const SjisString& name) {
  HANDLE h = open_native(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS);
  NativeFile file(as_value(h), name);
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

std::uint64_t NativeFile::size() const {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(as_handle(handle_), &size)) raise_last_error(name_);
  return static_cast<std::uint64_t>(size.QuadPart);
}

std::size_t NativeFile::read_some(char* buffer, std::size_t n) {
  DWORD want = n > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n);
  DWORD got = 0;
  if (!ReadFile(as_handle(handle_), buffer, want, &got, nullptr)) {
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    raise_last_error(name_);
  }
  return got;
}

void NativeFile::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD want = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
    DWORD done = 0;
    if (!WriteFile(as_handle(handle_), bytes.data(), want, &done, nullptr)) raise_last_error(name_);
    if (done == 0) raise_failure(error::disk_full, name_);
    bytes.remove_prefix(done);
  }
}

void NativeFile::sync() {
  if (!FlushFileBuffers(as_handle(handle_))) raise_last_error(name_);
}

void NativeFile::close() {
  if (handle_ == no_handle) return;
  HANDLE h = as_handle(handle_);
  handle_ = no_handle;
  if (!CloseHandle(h)) raise_last_error(name_);
}

void remove_native_file(const SjisString& name) {
  if (!DeleteFileW(wide_name(name).c_str())) raise_last_error(name);
}

void replace_native_file(const SjisString& from, const SjisString& to) {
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

bool native_file_exists(const SjisString& name) {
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

}  // namespace mail2ren

namespace mail2ren {

bool name_has_directory_part(std::string_view name) {
  // As bytes: the trail byte of a double-byte character may be "\" too, and
  // a typed name holding one is still taken as it stands.
  return name.find_first_of(":\\") != std::string_view::npos;
}

}  // namespace mail2ren
