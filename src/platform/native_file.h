#pragma once
// The operating system's files, one implementation per platform. Names come
// in the dialogue's DOS form (".\mailbox\almail.prf"); each platform turns
// them into its own. Every failure is raised as the system's error number.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/bytes.h"

namespace mail2ren {

/// An open file; closing is automatic and errors on close are ignored, so
/// call close() where they matter.
class NativeFile {
 public:
  /// An existing file; others may go on reading and writing it. Missing: 63.
  static NativeFile open_for_reading(const SjisString& name);
  /// A new, empty file; others may only read it. Existing: 64.
  static NativeFile create_new(const SjisString& name);
  /// An existing file positioned at its end, or over its last byte when that
  /// is 26; a missing file is created. Others may only read it.
  static NativeFile open_for_appending(const SjisString& name);

  NativeFile(NativeFile&& other) noexcept;
  NativeFile& operator=(NativeFile&& other) noexcept;
  NativeFile(const NativeFile&) = delete;
  NativeFile& operator=(const NativeFile&) = delete;
  ~NativeFile();

  std::uint64_t size() const;
  /// Up to n bytes; 0 at the end of the file.
  std::size_t read_some(char* buffer, std::size_t n);
  void write_all(std::string_view bytes);
  /// Waits until what was written is on the disk.
  void sync();
  void close();

 private:
  explicit NativeFile(std::intptr_t handle, SjisString name);
  std::intptr_t handle_;
  SjisString name_;  // for the error report
};

/// Deletes a file: 63 when missing, 75 when refused.
void remove_native_file(const SjisString& name);
/// Puts `from` in the place of `to` in one step: at every moment `to` is
/// either the old file or the new one, whole.
void replace_native_file(const SjisString& from, const SjisString& to);
/// True when a file of that name can be found (also when another process
/// holds it).
bool native_file_exists(const SjisString& name);

}  // namespace mail2ren

namespace mail2ren {

/// True when a typed file name already says where it lies: it holds ":" or
/// "\" (as bytes), or, on POSIX, "/".
bool name_has_directory_part(std::string_view name);

}  // namespace mail2ren
