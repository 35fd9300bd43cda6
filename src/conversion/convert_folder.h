#pragma once
// The conversion of one folder: every mail index entry of the box file
// becomes one card record of the target file.

#include <string_view>

#include "conversion/converted_mails.h"
#include "console/console.h"
#include "console/line_files.h"

namespace mail2ren {

struct FolderFiles {
  int box;          ///< the box file, standing on its first mail index entry
  int message;      ///< the number for each message file in turn
  int target;       ///< the card-text file, open for writing or appending
  std::string_view mailbox_directory;
};

/// Converts every remaining entry of the box file, showing the mail counter
/// in place; the names taken go to `converted`. Closes every line file at
/// the end. A failure ends the conversion with every earlier record whole.
void convert_folder(Console& console, LineFiles& files, const FolderFiles& numbers,
                    std::string_view folder_title, ConvertedMails& converted);

/// The message name of a mail index entry: the bytes before its first "=".
/// An entry without "=" raises 5; a name with a directory part raises 55.
SjisString message_name_of(std::string_view entry);

}  // namespace mail2ren
