#pragma once
// Failures travel one way: as a Failure exception carrying the system's error
// number, raised by the text and file operations and caught only where a
// recovery is armed or at the top of the main loop. On the way the line files
// it passes through tell it where it happened, and it travels on.

#include <stdexcept>
#include <string>
#include <string_view>

namespace mail2ren {

/// One error that the system raises.
struct ErrorKind {
  int number;
  std::string_view name;     ///< its constant's name in namespace error
  std::string_view message;  ///< the Japanese text of the error report (CP932)
};

/// Every error that the system raises, by ascending number: the one place
/// where an error gets its number, its name and its message. CP932 bytes,
/// written as escapes so that the source stays plain ASCII.
inline constexpr ErrorKind error_kinds[] = {
    // データの形式が正しくありません（不正な引数）
    {5, "illegal_argument",
     "\x83\x66\x81[\x83^\x82\xCC\x8C`\x8E\xAE\x82\xAA\x90\xB3\x82\xB5\x82\xAD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81i\x95s\x90\xB3\x82\xC8\x88\xF8\x90\x94\x81j"},
    // 数値が大きすぎます（オーバーフロー）
    {6, "overflow",
     "\x90\x94\x92l\x82\xAA\x91\xE5\x82\xAB\x82\xB7\x82\xAC\x82\xDC\x82\xB7\x81i\x83I\x81[\x83o\x81[\x83t\x83\x8D\x81[\x81j"},
    // メモリが足りません
    {7, "out_of_memory",
     "\x83\x81\x83\x82\x83\x8A\x82\xAA\x91\xAB\x82\xE8\x82\xDC\x82\xB9\x82\xF1"},
    // 扱える数を超えました（フォルダは 50 個まで、削除は [Mails] までが 100 行まで）
    {9, "out_of_range",
     "\x88\xB5\x82\xA6\x82\xE9\x90\x94\x82\xF0\x92\xB4\x82\xA6\x82\xDC\x82\xB5\x82\xBD\x81i\x83t\x83H\x83\x8B\x83_\x82\xCD 50 \x8C\xC2\x82\xDC\x82\xC5\x81\x41\x8D\xED\x8F\x9C\x82\xCD [Mails] \x82\xDC\x82\xC5\x82\xAA 100 \x8Ds\x82\xDC\x82\xC5\x81j"},
    // システムのエラーです
    {27, "system_failure",
     "\x83V\x83X\x83\x65\x83\x80\x82\xCC\x83G\x83\x89\x81[\x82\xC5\x82\xB7"},
    // ファイル番号が正しくありません
    {50, "bad_file_number",
     "\x83t\x83@\x83\x43\x83\x8B\x94\xD4\x8D\x86\x82\xAA\x90\xB3\x82\xB5\x82\xAD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1"},
    // ファイルはすでに開いています
    {52, "file_already_open",
     "\x83t\x83@\x83\x43\x83\x8B\x82\xCD\x82\xB7\x82\xC5\x82\xC9\x8AJ\x82\xA2\x82\xC4\x82\xA2\x82\xDC\x82\xB7"},
    // 装置の入出力エラーです
    {53, "device_failure",
     "\x91\x95\x92u\x82\xCC\x93\xFC\x8Fo\x97\xCD\x83G\x83\x89\x81[\x82\xC5\x82\xB7"},
    // ファイルが途中で終わっています
    {54, "read_past_end",
     "\x83t\x83@\x83\x43\x83\x8B\x82\xAA\x93r\x92\x86\x82\xC5\x8FI\x82\xED\x82\xC1\x82\xC4\x82\xA2\x82\xDC\x82\xB7"},
    // ファイル名かパスが正しくありません
    {55, "bad_file_name",
     "\x83t\x83@\x83\x43\x83\x8B\x96\xBC\x82\xA9\x83p\x83X\x82\xAA\x90\xB3\x82\xB5\x82\xAD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1"},
    // ディスクがいっぱいです
    {61, "disk_full",
     "\x83\x66\x83\x42\x83X\x83N\x82\xAA\x82\xA2\x82\xC1\x82\xCF\x82\xA2\x82\xC5\x82\xB7"},
    // ファイルが見つかりません
    {63, "file_not_found",
     "\x83t\x83@\x83\x43\x83\x8B\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1"},
    // ファイルがすでにあります
    {64, "file_exists",
     "\x83t\x83@\x83\x43\x83\x8B\x82\xAA\x82\xB7\x82\xC5\x82\xC9\x82\xA0\x82\xE8\x82\xDC\x82\xB7"},
    // ファイルを作れません
    {65, "cannot_create",
     "\x83t\x83@\x83\x43\x83\x8B\x82\xF0\x8D\xEC\x82\xEA\x82\xDC\x82\xB9\x82\xF1"},
    // 開いているファイルが多すぎます
    {66, "too_many_files",
     "\x8AJ\x82\xA2\x82\xC4\x82\xA2\x82\xE9\x83t\x83@\x83\x43\x83\x8B\x82\xAA\x91\xBD\x82\xB7\x82\xAC\x82\xDC\x82\xB7"},
    // ディスクを読めません
    {71, "unreadable_medium",
     "\x83\x66\x83\x42\x83X\x83N\x82\xF0\x93\xC7\x82\xDF\x82\xDC\x82\xB9\x82\xF1"},
    // ドライブの準備ができていません
    {72, "drive_not_ready",
     "\x83h\x83\x89\x83\x43\x83u\x82\xCC\x8F\x80\x94\xF5\x82\xAA\x82\xC5\x82\xAB\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1"},
    // 書き込みが禁止されています
    {73, "write_protected",
     "\x8F\x91\x82\xAB\x8D\x9E\x82\xDD\x82\xAA\x8B\xD6\x8E~\x82\xB3\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB7"},
    // アクセスが拒否されました（使用中か、権限がありません）
    {75, "access_denied",
     "\x83\x41\x83N\x83Z\x83X\x82\xAA\x8B\x91\x94\xDB\x82\xB3\x82\xEA\x82\xDC\x82\xB5\x82\xBD\x81i\x8Eg\x97p\x92\x86\x82\xA9\x81\x41\x8C\xA0\x8C\xC0\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81j"},
};

/// The error numbers by name, for raise_failure and the checks of a number.
namespace error {

/// The number of the error called `name` in error_kinds; a name that is not
/// there does not compile.
consteval int numbered(std::string_view name) {
  for (const ErrorKind& kind : error_kinds) {
    if (kind.name == name) return kind.number;
  }
  throw "no error of this name";
}

inline constexpr int illegal_argument = numbered("illegal_argument");
inline constexpr int overflow = numbered("overflow");
inline constexpr int out_of_memory = numbered("out_of_memory");
inline constexpr int out_of_range = numbered("out_of_range");  // a table has no room for one more entry
inline constexpr int system_failure = numbered("system_failure");
inline constexpr int bad_file_number = numbered("bad_file_number");
inline constexpr int file_already_open = numbered("file_already_open");
inline constexpr int device_failure = numbered("device_failure");
inline constexpr int read_past_end = numbered("read_past_end");
inline constexpr int bad_file_name = numbered("bad_file_name");
inline constexpr int disk_full = numbered("disk_full");
inline constexpr int file_not_found = numbered("file_not_found");
inline constexpr int file_exists = numbered("file_exists");
inline constexpr int cannot_create = numbered("cannot_create");
inline constexpr int too_many_files = numbered("too_many_files");
inline constexpr int unreadable_medium = numbered("unreadable_medium");
inline constexpr int drive_not_ready = numbered("drive_not_ready");
inline constexpr int write_protected = numbered("write_protected");
inline constexpr int access_denied = numbered("access_denied");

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

/// The entry of error `number`; nullptr for a number the system never raises.
const ErrorKind* find_error(int number);

/// The Japanese message text (CP932) for an error number; empty for a number
/// the system never raises.
std::string error_message(int number);

/// The detail of error 75 for a name that is a directory, a pipe or a
/// device where a regular file is needed (CP932): the name and the reason.
std::string not_a_regular_file_detail(std::string_view name);

/// The detail of error 75 for a card file that another program holds for
/// writing (CP932).
std::string another_writer_detail(std::string_view name);

/// The detail of error 75 for a card file that no longer holds the cards
/// a pass wrote to it (CP932).
std::string cards_not_kept_detail(std::string_view name);

}  // namespace mail2ren
