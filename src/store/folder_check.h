#pragma once
// A folder read as its conversion would read it, writing nothing, to tell
// beforehand what would stop the conversion or change what it makes.

#include <string>
#include <vector>

#include "console/progress.h"
#include "lines/line_files.h"
#include "store/catalogue.h"

namespace mail2ren {

enum class MailProblemKind {
  no_equals,            ///< the entry has no "=" (the conversion stops: 5)
  not_a_bare_name,      ///< the message name has a directory part (stops: 55)
  missing_file,         ///< no message file of that name (stops: 63)
  not_a_regular_file,   ///< a directory, FIFO or device (stops, or waits)
  unreadable_file,      ///< the message file cannot be opened or read (stops)
  ends_inside_header,   ///< no empty line ends the header (stops: 54)
  lone_lf_in_entry,     ///< the entry's line holds a lone LF: what follows it is no entry of its own
  lone_lf_in_message,   ///< a line of the message holds a lone LF, which the card file keeps
};

struct MailProblem {
  MailProblemKind kind;
  /// The box file's line of the entry.
  int box_line = 0;
  /// The entry as it stands in the box file.
  SjisString entry;
  /// The message file, where one is concerned.
  SjisString file;
  /// The error number of an unreadable file; the line of a lone LF.
  int number = 0;
};

struct FolderCheck {
  /// The entries read, each counted once.
  int mails = 0;
  std::vector<MailProblem> problems;
};

/// Reads the folder's mail list and every message file it names as the
/// conversion would, counting each entry on `progress`; opens nothing for
/// writing. A failure of the box file itself is raised; each problem of an
/// entry or a message file is noted and the reading goes on.
FolderCheck check_folder(LineFiles& files, const Folder& folder, Progress& progress);

/// What a problem means for the conversion, as check shows it after the
/// entry: the cause, and the message file and its line where one is
/// concerned.
SjisString problem_cause(const MailProblem& problem);

}  // namespace mail2ren
