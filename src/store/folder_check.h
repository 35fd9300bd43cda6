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
  lf_line_ends,         ///< the file's lines end in LF, not CR LF: it reads as one line holding LFs
  date_without_weekday, ///< the card's date is the Date's parts shifted
  unknown_month,        ///< the card's month is "00"
  unknown_zone,         ///< the card's time is the Date's, taken as JST
  unreadable_date,      ///< the card's date is what the Date's bytes give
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
  /// The month name or the whole zone as the Date gives it.
  SjisString detail;
  /// The date the card will show (its JST date), for a doubtful Date.
  SjisString card_date;
};

struct FolderCheck {
  /// The entries read, each counted once.
  int mails = 0;
  std::vector<MailProblem> problems;
};

/// Reads the folder's mail list and every message file it names as the
/// conversion would, counting each entry on `progress`; opens nothing for
/// writing. A failure of the box file itself is raised; each problem of an
/// entry or a message file is noted and the reading goes on, and so is a
/// box file whose lines end in LF (a problem with no entry, at line 0).
FolderCheck check_folder(LineFiles& files, const Folder& folder, Progress& progress);

}  // namespace mail2ren
