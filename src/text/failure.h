#pragma once
// Failures travel one way: as a Failure exception carrying the system's error
// number, raised by the text and file operations and caught only where a
// recovery is armed or at the top of the main loop.

#include <source_location>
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

/// A numbered failure. `where` is the source line that raised it, shown in the
/// error report so that a user's report points at the failing operation.
class Failure : public std::runtime_error {
 public:
  Failure(int number, std::string detail, std::source_location where);

  int number() const { return number_; }
  /// Extra words for the user, such as the file name; may be empty.
  const std::string& detail() const { return detail_; }
  unsigned line() const { return line_; }

 private:
  int number_;
  std::string detail_;
  unsigned line_;
};

/// Raises error `number`; `detail` (CP932) is shown after the message text.
[[noreturn]] void raise_failure(int number, std::string detail = {},
                                std::source_location where = std::source_location::current());

/// The Japanese message text (CP932) for an error number.
std::string error_message(int number);

/// Why a file was refused, where the error number alone would not tell the
/// user (they go with error 75).
enum class Refusal {
  not_a_regular_file,      ///< a directory, a pipe or a device
  purged_elsewhere,        ///< another copy of the program purges the folder
  more_than_one_link,      ///< the box file has another name (a hard link)
  owner_not_kept,          ///< the new box file cannot have the old one's owner and group
  box_file_rewritten,      ///< another program keeps rewriting the box file
  cannot_lock,             ///< the file system offers no lock for the box file
};

/// The detail of a refusal for the error report (CP932): the file's name
/// and the reason in words.
std::string refusal_detail(std::string_view name, Refusal why);

}  // namespace mail2ren
