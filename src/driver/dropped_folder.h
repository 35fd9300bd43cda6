#pragma once
// A folder dropped on the program: Explorer starts it with the folder's path
// as its one argument. The folder above AL-Mail's mailbox, the mailbox
// directory itself or a file in it all mean the folder above the mailbox.

#include <optional>
#include <vector>

#include "platform/file_system.h"
#include "text/bytes.h"

namespace mail2ren {

struct DroppedFolder {
  /// Where to work, as -C DIR would name it.
  SjisString directory;
  /// The line that tells the user where the program works when that is not
  /// the path given (CP932); empty otherwise.
  SjisString note;
};

/// The folder that the words stand for when they are one path: a directory
/// holding the mailbox directory; the mailbox directory; a file in it.
/// nullopt for anything else.
std::optional<DroppedFolder> dropped_folder(const std::vector<SjisString>& words, FileSystem& files);

}  // namespace mail2ren
