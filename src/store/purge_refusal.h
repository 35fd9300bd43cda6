#pragma once
// Why a purge refused to go on, in the user's words: each goes with error 75
// and names the box file, where the number alone would not tell the user
// what stands in the way.

#include <string>
#include <string_view>

namespace mail2ren {

enum class PurgeRefusal {
  purged_elsewhere,    ///< another copy of the program purges the folder
  more_than_one_link,  ///< the box file has another name (a hard link)
  owner_not_kept,      ///< the new box file cannot have the old one's owner and group
  box_file_rewritten,  ///< another program keeps rewriting the box file
  cannot_lock,         ///< the file system offers no lock for the box file
  journal_unreadable,  ///< a stopped purge's journal that cannot be read
  box_file_held_open,  ///< another program holds the box file open
};

/// The detail of a refusal for the error report (CP932): the file's name
/// and the reason in words.
std::string refusal_detail(std::string_view name, PurgeRefusal why);

/// Raises error 75 for the refusal.
[[noreturn]] void refuse_purge(std::string_view name, PurgeRefusal why);

}  // namespace mail2ren
