#pragma once
// End-to-end tests: the built program, started in a fresh temporary AL-Mail
// directory with scripted standard input, checked by its console bytes and
// the files it leaves. Real files throughout.
//
// MAIL2REN_PROGRAM overrides the program to run and MAIL2REN_RUNNER names a
// program to start it with (wine, for the Windows build).

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/sjis.h"

namespace mail2ren::e2e {

struct RunResult {
  int status = -1;   ///< exit status, or 128 + signal
  std::string out;   ///< standard output, line ends as "\n"
  std::string err;   ///< standard error, line ends as "\n"
};

/// One turn of a scripted conversation. It is taken once the program has
/// read everything typed before it and its standard output has shown
/// `after` (past where the previous turn's text was seen; a text without
/// line ends, as either build prints it): `then` runs, given the program's
/// process id, and `type` is typed. An empty `after` is there at once.
struct Turn {
  std::string after;
  std::function<void(int pid)> then;
  std::string type;
};

struct RunOptions {
  std::map<std::string, std::string> env = {{"LC_ALL", "C"}};
  std::vector<std::string> args;
  /// A command put in front of the program (strace, a shell for ulimit...).
  std::vector<std::string> wrapper;
  /// Where to start the program, relative to the root.
  std::string cwd;
  /// Typed after the standard input given to run(), each when its moment
  /// comes; standard input stays open until the last is typed.
  std::vector<Turn> turns;
  /// A guard against a program that hangs, never a measure: a busy machine
  /// running the Windows build under wine may take minutes over a folder
  /// that takes a second here.
  int timeout_seconds = 600;
};

RunOptions with_args(std::vector<std::string> args);
RunOptions with_env(const std::string& name, const std::string& value);

// Japanese in the tests: UTF-8 literals to CP932 and back.
using mail2ren::testing::sjis;
using mail2ren::testing::utf8;

/// The menu's last line, the prompt for a folder's number.
inline const std::string folder_prompt = sjis("どのフォルダを知子化しますか（番号）? ");

/// Lines joined with CR LF after each, as AL-Mail and the card file have them.
std::string crlf_lines(const std::vector<std::string>& lines);

class AlMailDir {
 public:
  AlMailDir();
  ~AlMailDir();
  AlMailDir(const AlMailDir&) = delete;
  AlMailDir& operator=(const AlMailDir&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path mailbox() const { return root_ / "mailbox"; }

  /// Writes bytes to a file below the root, creating directories.
  void write(const std::string& relative, std::string_view bytes) const;
  std::string read(const std::string& relative) const;
  bool exists(const std::string& relative) const;

  /// almail.prf naming these box files with UserBox lines, in order.
  void write_profile(const std::vector<std::string>& box_files) const;
  /// A box file: a first line, "Title=" + title, "[Mails]", the entries
  /// (all texts UTF-8, written as CP932 with CR LF).
  void write_box(const std::string& box_file, const std::string& title,
                 const std::vector<std::string>& entries) const;
  /// A message file name.wml of header lines, an empty line and body lines.
  void write_mail(const std::string& name, const std::vector<std::string>& header,
                  const std::vector<std::string>& body) const;
  /// The bundled sample AL-Mail directory, copied in.
  void copy_sample() const;

  RunResult run(std::string_view input, const RunOptions& options = {}) const;

 private:
  std::filesystem::path root_;
};

/// True for the name of a purge's replacement of the box file `box` (file
/// names only): "<box>.mail2ren-<16 hexadecimal digits>.tmp".
bool is_replacement_of(const std::string& file_name, const std::string& box);
/// The replacements of `box` in the mailbox directory.
std::vector<std::string> replacements_of(const AlMailDir& dir, const std::string& box);
/// The name that a purge gives the replacement of the mailbox's box file
/// `box` as it stands now (made from its identity).
std::string replacement_name(const AlMailDir& dir, const std::string& box);

/// The program's path, as the tests run it.
std::string program_path();
/// True when MAIL2REN_RUNNER starts the program (the Windows build under
/// wine): tests of POSIX-only behaviour skip themselves then.
bool running_under_runner();
/// True when `text` is the runner's own message, as wine's loader writes
/// when it gives up before the program runs.
bool from_the_runner(std::string_view text);
/// How a usage error's line begins: in Japanese from the Windows build,
/// which speaks Japanese to every console and pipe; here the locale is C.
std::string usage_error_start();
/// True when the program is built with AddressSanitizer, whose shadow memory
/// no limit on the address space leaves room for.
constexpr bool built_with_address_sanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

}  // namespace mail2ren::e2e
