#pragma once
// What lives for the whole process: the console, the numbered line files,
// the folder table, the remembered target and the state of the pass at hand.

#include <vector>

#include "conversion/converted_mails.h"
#include "console/console.h"
#include "console/line_files.h"

namespace mail2ren {

/// Where AL-Mail keeps its files, relative to the working directory.
inline constexpr std::string_view mailbox_directory = ".\\mailbox\\";

/// The line file numbers, fixed for the whole system.
namespace file_number {
inline constexpr int box = 1;      ///< the profile, a box file being read or rewritten
inline constexpr int message = 2;  ///< the message file being converted
inline constexpr int target = 3;   ///< the card-text file
}  // namespace file_number

struct Folder {
  SjisString box_file_name;
  SjisString title;
};

class Session {
 public:
  static constexpr int most_folders = 50;

  explicit Session(Terminal& terminal) : console(terminal) {}

  Console console;
  LineFiles files;

  /// Folders 0 to N; folder 0 is always "default.box".
  std::vector<Folder> folders;
  /// The full name of the last target file; empty until one is settled.
  SjisString remembered_target;

  // The pass at hand.
  int chosen_folder = 0;  ///< the typed number rounded to the folder it selects
  bool no_mail = false;
  ConvertedMails converted;

  int highest_folder() const { return static_cast<int>(folders.size()) - 1; }
  const Folder& folder() const { return folders.at(static_cast<std::size_t>(chosen_folder)); }
  SjisString box_file_path() const { return SjisString(mailbox_directory) + folder().box_file_name; }
};

}  // namespace mail2ren
