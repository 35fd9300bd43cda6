#pragma once
// Failures travel one way: as a Failure exception carrying the system's error
// number, raised by the text and file operations and caught only where a
// recovery is armed or at the top of the main loop. On the way the line files
// it passes through tell it where it happened, and it travels on.

#include <stdexcept>
#include <string>
#include <string_view>

namespace mail2ren {

/// The error numbers that the text and file operations raise.
namespace error {
inline constexpr int illegal_argument = 5;
inline constexpr int overflow = 6;
inline constexpr int out_of_memory = 7;
inline constexpr int out_of_range = 9;  // a table has no room for one more entry
inline constexpr int system_failure = 27;
inline constexpr int bad_file_number = 50;
inline constexpr int file_already_open = 52;
inline constexpr int device_failure = 53;
inline constexpr int read_past_end = 54;
inline constexpr int bad_file_name = 55;
inline constexpr int disk_full = 61;
inline constexpr int file_not_found = 63;
inline constexpr int file_exists = 64;
inline constexpr int cannot_create = 65;
inline constexpr int too_many_files = 66;
inline constexpr int unreadable_medium = 71;
inline constexpr int drive_not_ready = 72;
inline constexpr int write_protected = 73;
inline constexpr int access_denied = 75;
}  // namespace error

/// A numbered failure, and where the user can look for its cause: the file
/// at hand when it happened and the line of that file being read or written.
class Failure : public std::runtime_error {
 public:
  Failure(int number, std::string detail);

  int number() const { return number_; }
  /// Extra words for the user, such as the file name; may be empty.
  const std::string& detail() const { return detail_; }
  /// The file at hand (CP932, as the dialogue names it); empty when none.
  const std::string& file() const { return file_; }
  /// The line of that file, counted from 1; 0 when no line is at hand.
  unsigned line() const { return line_; }

  /// Places the failure at `line` of `file`, unless it already has a line:
  /// the reader or writer nearest to the failure knows it best. A detail
  /// that named nothing names the file from now on.
  void locate(std::string_view file, unsigned line);

 private:
  int number_;
  std::string detail_;
  std::string file_;
  unsigned line_ = 0;
};

/// Raises error `number`; `detail` (CP932) is shown after the message text.
[[noreturn]] void raise_failure(int number, std::string detail = {});
/// Raises error `number` at `line` of `file`, which the detail names.
[[noreturn]] void raise_failure_at(int number, std::string_view file, unsigned line);

/// The Japanese message text (CP932) for an error number.
std::string error_message(int number);

}  // namespace mail2ren
