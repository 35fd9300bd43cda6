// Files on Windows. Names arrive in the dialogue's DOS form and in CP932;
// they go to the wide-character API, so that a name means the same file
// whatever code page the machine runs with.

#include <windows.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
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


HANDLE open_native(const SjisString& name, DWORD access, DWORD share, DWORD disposition, DWORD flags = 0) {
  HANDLE h = CreateFileW(wide_name(name).c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL | flags,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) raise_last_error(name);
  return h;
}

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
/// The attributes a box file's replacement takes over from it.
constexpr DWORD kept_attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

/// The file's index on its volume (FileInternalInformation), which the
/// documented calls give only together with the volume's serial number, a
/// look-up that costs more than the opening of a message file itself.
std::uint64_t file_index(HANDLE h, const SjisString& name) {
  struct IoStatus {
    union {
      LONG status;
      void* pointer;
    };
    ULONG_PTR information;
  };
  using Query = LONG(WINAPI*)(HANDLE, IoStatus*, void*, ULONG, int);
  static const Query query = reinterpret_cast<Query>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile")));
  constexpr int file_internal_information = 6;
  IoStatus io{};
  LARGE_INTEGER index{};
  if (query == nullptr || query(h, &io, &index, sizeof index, file_internal_information) < 0) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) raise_last_error(name);
    return (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  }
  return static_cast<std::uint64_t>(index.QuadPart);
}

FileIdentity identity_of(HANDLE h, const SjisString& name) {
  FILE_BASIC_INFO basic{};
  FILE_STANDARD_INFO standard{};
  if (!GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) ||
      !GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard))
    raise_last_error(name);
  FileIdentity id;
  // Files are told apart by their index alone: a message file or box file
  // on another volume with the same index is not a case worth a look-up of
  // the volume for every file.
  id.device = 0;
  id.file = file_index(h, name);
  id.size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
  id.modified = basic.LastWriteTime.QuadPart;
  id.changed = basic.ChangeTime.QuadPart;
  id.links = standard.NumberOfLinks;
  id.mode = basic.FileAttributes;
  return id;
}

/// The CP932 name of a wide-character name; 55 when it has no CP932 form.
SjisString cp932_name(const std::wstring& wide) {
  const int size = static_cast<int>(wide.size());
  BOOL lossy = FALSE;
  int n = WideCharToMultiByte(cp932, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0, nullptr, &lossy);
  SjisString name(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(cp932, WC_NO_BEST_FIT_CHARS, wide.data(), size, name.data(), n, nullptr, &lossy);
  if (n <= 0 || lossy) raise_failure(error::bad_file_name, "?");
  return name;
}

class WindowsFile final : public File {
 public:
  WindowsFile(HANDLE handle, SjisString name) : handle_(handle), name_(std::move(name)) {}
  WindowsFile(const WindowsFile&) = delete;
  WindowsFile& operator=(const WindowsFile&) = delete;
  ~WindowsFile() override {
    if (guard_ != INVALID_HANDLE_VALUE) CloseHandle(guard_);
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  HANDLE handle() const { return handle_; }

  std::uint64_t size() override {
    if (let_go_) return last_identity_.size;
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

  std::size_t read_at(std::uint64_t offset, char* buffer, std::size_t n) override {
    // Nothing reaches a file that was let go for its replacement.
    if (let_go_) return 0;
    DWORD want = n > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n);
    DWORD got = 0;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    if (!ReadFile(handle_, buffer, want, &got, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) return 0;
      raise_last_error(name_);
    }
    return got;
  }

  void write_all(std::string_view bytes) override {
    if (cut_ && !bytes.empty()) {
      truncate(*cut_);
      cut_.reset();
    }
    while (!bytes.empty()) {
      DWORD want = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
      DWORD done = 0;
      // A handle that may write anywhere is told to write at the end, as an
      // appending one always does.
      OVERLAPPED at_the_end{};
      at_the_end.Offset = 0xFFFFFFFFu;
      at_the_end.OffsetHigh = 0xFFFFFFFFu;
      if (!WriteFile(handle_, bytes.data(), want, &done, at_end_ ? &at_the_end : nullptr)) raise_last_error(name_);
      if (done == 0) raise_failure(error::disk_full, name_);
      end_ += done;
      bytes.remove_prefix(done);
    }
  }

  std::uint64_t position() override {
    // Writes at the end move no position that a read could be told of.
    if (at_end_) return end_;
    LARGE_INTEGER zero{};
    LARGE_INTEGER at{};
    if (!SetFilePointerEx(handle_, zero, &at, FILE_CURRENT)) raise_last_error(name_);
    return static_cast<std::uint64_t>(at.QuadPart);
  }

  void truncate(std::uint64_t size) override {
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFilePointerEx(handle_, at, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_)) raise_last_error(name_);
    end_ = size;
  }

  void sync() override {
    if (!FlushFileBuffers(handle_)) raise_last_error(name_);
  }

  FileIdentity identity() override {
    if (let_go_) return last_identity_;
    return identity_of(handle_, name_);
  }

  LockTry try_lock() override {
    // A byte far beyond any end of file: Windows' locks keep others from
    // reading and writing what they cover, and AL-Mail must go on doing
    // both. The lock belongs to this handle, which a second opening, of
    // this process too, does not share.
    OVERLAPPED beyond_the_end{};
    beyond_the_end.Offset = 0xFFFFFFF0u;
    beyond_the_end.OffsetHigh = 0x7FFFFFFFu;
    if (LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &beyond_the_end)) return LockTry::taken;
    const DWORD code = GetLastError();
    if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) return LockTry::held_elsewhere;
    if (code == ERROR_INVALID_FUNCTION || code == ERROR_NOT_SUPPORTED) return LockTry::not_offered;
    raise_failure(error_number(code), name_);
  }

  void take_owner_and_mode(const FileIdentity& model) override {
    // The owner comes with the directory's permissions, as for any new file
    // there; the attributes are the old file's.
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(handle_, FileBasicInfo, &basic, sizeof basic)) raise_last_error(name_);
    const DWORD attributes = model.mode & kept_attributes;
    basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    if (!SetFileInformationByHandle(handle_, FileBasicInfo, &basic, sizeof basic)) raise_last_error(name_);
  }

  bool deny_writes() override {
    if (guard_ != INVALID_HANDLE_VALUE) return true;
    // A second handle that lets others read, but not write, for as long as
    // it is open; it lets the file be replaced.
    HANDLE guard = CreateFileW(wide_name(name_).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (guard == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      if (code == ERROR_SHARING_VIOLATION || code == ERROR_FILE_NOT_FOUND) return false;
      raise_failure(error_number(code), name_);
    }
    if (!identity_of(guard, name_).same_file(identity_of(handle_, name_))) {
      CloseHandle(guard);
      return false;
    }
    guard_ = guard;
    return true;
  }

  OpenElsewhere open_elsewhere() override {
    // While writes are denied nobody can write it; otherwise nobody can tell.
    return let_go_ || guard_ != INVALID_HANDLE_VALUE ? OpenElsewhere::no : OpenElsewhere::unknown;
  }

  /// Every write from now on goes to the file's end, the first one after
  /// the file is cut back to its first `end` bytes (when it holds more).
  void append_from(std::uint64_t end) {
    if (end < size()) cut_ = end;
    at_end_ = true;
    end_ = end;
  }

  /// Closes the file so that it can be replaced; from then on it stands as
  /// it was, and nothing reaches it.
  void let_go() {
    if (let_go_) return;
    last_identity_ = identity_of(handle_, name_);
    let_go_ = true;
    close();
  }

  void close() override {
    if (guard_ != INVALID_HANDLE_VALUE) {
      CloseHandle(guard_);
      guard_ = INVALID_HANDLE_VALUE;
    }
    if (handle_ == INVALID_HANDLE_VALUE) return;
    HANDLE h = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(h)) raise_last_error(name_);
  }

 private:
  HANDLE handle_;
  HANDLE guard_ = INVALID_HANDLE_VALUE;
  SjisString name_;  // for the error report
  bool let_go_ = false;
  FileIdentity last_identity_;
  std::optional<std::uint64_t> cut_;
  bool at_end_ = false;
  std::uint64_t end_ = 0;  ///< where the next write at the end goes
};

/// Opens a file that must be a regular one: a device name such as CON, NUL
/// or COM1 opens a device, which is refused.
/// What an opening does when another program's opening of the file does
/// not share what it asks for.
enum class WhenShared { raise, give_nothing };

std::unique_ptr<WindowsFile> open_regular_file(const SjisString& name, DWORD access, DWORD share,
                                               DWORD disposition, WhenShared when_shared = WhenShared::raise) {
  HANDLE h = CreateFileW(wide_name(name).c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_SHARING_VIOLATION && when_shared == WhenShared::give_nothing) return nullptr;
    const DWORD attributes = GetFileAttributesW(wide_name(name).c_str());
    if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      raise_failure(error::access_denied, not_a_regular_file_detail(name));
    raise_failure(error_number(code), name);
  }
  auto file = std::make_unique<WindowsFile>(h, name);
  if (GetFileType(h) != FILE_TYPE_DISK)
    raise_failure(error::access_denied, not_a_regular_file_detail(name));
  return file;
}

/// The full wide-character name of a file, as a rename by handle needs it.
std::wstring full_wide_name(const SjisString& name) {
  const std::wstring wide = wide_name(name);
  DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  if (n == 0) raise_last_error(name);
  full.resize(n);
  return full;
}

/// A rename refused because another program holds the file open in a way
/// that keeps it from being replaced (a second copy of this program reading
/// the folder list, a virus scanner): a moment later it may go through.
bool held_for_a_moment(DWORD code) { return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION; }

enum class OpenReplace { done, not_offered, held_open };

/// Replaces `to` by the file `from` in one step while other handles, ours
/// included, still hold `to` open (Windows 10 and later, on NTFS). Not
/// offered where the system has no such rename. The rename goes through a
/// handle of its own: a handle with delete access kept open would keep
/// every program that does not share deletion (most do not) out of the new
/// box file.
OpenReplace replace_while_open(const SjisString& from, const SjisString& to) {
  // FILE_RENAME_INFO as Windows 10 has it, with flags in place of the
  // single "replace if exists".
  struct RenameInfo {
    DWORD flags;
    HANDLE root_directory;
    DWORD name_length;
    WCHAR name[1];
  };
  constexpr DWORD replace_if_exists = 0x1, posix_semantics = 0x2;
  constexpr auto rename_info_ex = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);  // FileRenameInfoEx
  const std::wstring target = full_wide_name(to);
  const std::size_t bytes = offsetof(RenameInfo, name) + (target.size() + 1) * sizeof(WCHAR);
  std::string buffer(bytes, '\0');
  auto* info = reinterpret_cast<RenameInfo*>(buffer.data());
  info->flags = replace_if_exists | posix_semantics;
  info->root_directory = nullptr;
  info->name_length = static_cast<DWORD>(target.size() * sizeof(WCHAR));
  std::memcpy(info->name, target.data(), target.size() * sizeof(WCHAR));
  HANDLE renaming = open_native(from, DELETE | SYNCHRONIZE, share_all, OPEN_EXISTING);
  const BOOL renamed = SetFileInformationByHandle(renaming, rename_info_ex, info, static_cast<DWORD>(bytes));
  const DWORD code = GetLastError();
  CloseHandle(renaming);
  if (renamed) return OpenReplace::done;
  switch (code) {
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
    case ERROR_CALL_NOT_IMPLEMENTED:
      return OpenReplace::not_offered;
    default:
      if (held_for_a_moment(code)) return OpenReplace::held_open;
      raise_failure(error_number(code), to);
  }
}

class WindowsFileSystem final : public FileSystem {
 public:
  /// Every call opens and closes handles of its own and keeps its error in
  /// the thread's last error; nothing else is shared between calls (the
  /// one look-up of the system's query is made once, guarded). Fewer than
  /// on POSIX, whose count was measured on ext4: a deletion on NTFS waits on
  /// its log too, but how far those waits overlap has not been measured,
  /// and four is a modest number to bet on.
  unsigned calls_at_once() const override {
    static const unsigned at_once = calls_at_once_as_set(std::getenv("MAIL2REN_DELETIONS_AT_ONCE"), 4);
    return at_once;
  }

  std::unique_ptr<File> open_for_reading(const SjisString& name) override {
    // AL-Mail may hold its files open for writing while they are read here,
    // and may delete or rename them meanwhile.
    return open_regular_file(name, GENERIC_READ, share_all, OPEN_EXISTING);
  }

  std::unique_ptr<File> create_new_file(const SjisString& name) override {
    HANDLE h = open_native(name, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW);
    return std::make_unique<WindowsFile>(h, name);
  }

  std::unique_ptr<File> create_scratch(const SjisString& beside) override {
    // The user's temporary directory, where a file that a power cut leaves
    // is one that Windows' own clean-up knows to remove.
    wchar_t directory[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, directory);
    if (length == 0 || length > MAX_PATH) raise_last_error(beside);
    static unsigned made = 0;
    for (int attempt = 0;; ++attempt) {
      const std::wstring name = std::wstring(directory, length) + L"mail2ren-" + std::to_wstring(GetCurrentProcessId()) +
                                L"-" + std::to_wstring(++made) + L".tmp";
      HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
      if (h != INVALID_HANDLE_VALUE) return std::make_unique<WindowsFile>(h, beside);
      // One left by an earlier process of the same number.
      if (GetLastError() != ERROR_FILE_EXISTS || attempt == 100) raise_last_error(beside);
    }
  }

  std::unique_ptr<File> create_replacement(const SjisString& name) override {
    // Append access only: every write goes to the end. Sharing everything
    // lets the file be renamed while open, and lets AL-Mail read and write
    // it once it is the box file.
    HANDLE h = open_native(name, FILE_GENERIC_READ | FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES, share_all, CREATE_NEW);
    return std::make_unique<WindowsFile>(h, name);
  }

  std::unique_ptr<File> open_appending(const SjisString& name) override {
    // Sharing reading only, so that no other program writes it meanwhile:
    // one that holds it open for writing is waited for. Write access holds
    // FILE_APPEND_DATA, and every write is made at the end (as by a handle
    // with that access alone, which could not cut the file back after a
    // failed write, nor cut off a final end-of-file mark).
    std::unique_ptr<WindowsFile> file =
        open_regular_file(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS, WhenShared::give_nothing);
    if (!file) return nullptr;
    std::uint64_t end = file->size();
    char last = 0;
    // A final end-of-file mark gives way to what is appended.
    if (end > 0 && file->read_at(end - 1, &last, 1) == 1 && last == 26) --end;
    file->append_from(end);
    return file;
  }

  bool replace(File& replacement, const SjisString& from, File& old, const SjisString& to) override {
    // The box file is held with writes denied (deny_writes) up to here, so
    // no other program can have saved a file in its place since the look.
    switch (replace_while_open(from, to)) {
      case OpenReplace::done:
        // The rename is logged with the file's metadata, which this writes out.
        replacement.sync();
        return true;
      case OpenReplace::held_open:
        // Nothing changed: the purge looks at the box file again and tries
        // once more.
        return false;
      case OpenReplace::not_offered:
        break;
    }
    // An open file cannot be replaced here: the old one is let go first.
    // A rename within one directory that replaces its target: the target is
    // the old file or the new one at every moment. Write-through makes the
    // call return only once the rename is on the disk.
    if (auto* held = dynamic_cast<WindowsFile*>(&old)) held->let_go();
    if (!MoveFileExW(wide_name(from).c_str(), wide_name(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      const DWORD code = GetLastError();
      // The old file stays, let go: the purge opens it again, looks at it
      // and tries once more.
      if (held_for_a_moment(code)) return false;
      raise_failure(error_number(code), to);
    }
    return true;
  }

  void rename_without_replacing(const SjisString& from, const SjisString& to) override {
    if (!MoveFileExW(wide_name(from).c_str(), wide_name(to).c_str(), MOVEFILE_WRITE_THROUGH)) raise_last_error(to);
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

  FileIdentity identity(const SjisString& name) override {
    HANDLE h = open_native(name, FILE_READ_ATTRIBUTES, share_all, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    FileIdentity id;
    try {
      id = identity_of(h, name);
    } catch (const Failure&) {
      CloseHandle(h);
      throw;
    }
    CloseHandle(h);
    return id;
  }

  SjisString linked_file(const SjisString& name) override {
    const DWORD attributes = GetFileAttributesW(wide_name(name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return name;
    HANDLE h = open_native(name, FILE_READ_ATTRIBUTES, share_all, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    std::wstring final_name(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, final_name.data(), static_cast<DWORD>(final_name.size()), 0);
    if (n >= final_name.size()) {
      final_name.resize(n + 1);
      n = GetFinalPathNameByHandleW(h, final_name.data(), static_cast<DWORD>(final_name.size()), 0);
    }
    CloseHandle(h);
    if (n == 0 || n >= final_name.size()) raise_failure(error::bad_file_name, name);
    final_name.resize(n);
    if (final_name.rfind(L"\\\\?\\", 0) == 0) final_name.erase(0, 4);
    return cp932_name(final_name);
  }

  void sync_directory_of(const SjisString&) override {
    // NTFS logs a new name with the file itself, and FlushFileBuffers on the
    // file writes that out; there is no directory to sync on its own.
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

bool same_file_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto folded = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (is_lead_byte(static_cast<unsigned char>(a[i])) && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
    } else if (folded(a[i]) != folded(b[i])) {
      return false;
    }
  }
  return true;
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
