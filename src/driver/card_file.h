#pragma once
// The card-text file that a pass's records go to, as the dialogue and the
// commands open it, and the names it goes by.

#include "lines/line_files.h"
#include "conversion/card_writer.h"

namespace mail2ren {

/// How a pass's card file is opened.
enum class CardFileOpening {
  /// An existing file continued, or a new one made.
  append,
  /// A new file; an existing one of the name is kept aside first.
  create,
  /// The file an earlier pass of this run created, continued.
  continue_created,
};

/// The card file of a pass, open.
struct CardFile {
  CardWriter cards;
  /// This run made the file: before a purge its directory entry reaches the
  /// disk as well as its bytes.
  bool created = false;
  /// The name that an earlier file of this name was given to keep it;
  /// empty when none was in the way.
  SjisString kept;
};

/// Opens the card file `name` (its full name) the way `how` says. Creating
/// it, an existing file is kept under the first free kept_card_file_name,
/// never deleted; a name the file system refuses (55) is raised before
/// anything is renamed.
CardFile open_card_file(LineFiles& files, const SjisString& name, CardFileOpening how);

/// Makes the card file's records survive a power cut before any mail is
/// deleted (its bytes, and its name in its directory), reads back what
/// this pass wrote (75 when the file no longer holds it), then closes it.
void close_durably(LineFiles& files, CardFile& card);

/// The full name for a name typed in the dialogue (leading spaces already
/// removed): ".\" when it has no directory part, and always ".ren".
SjisString target_name_for(std::string_view typed);

/// The full name for a card file named on the command line: as a typed name
/// gets it, except that a name ending in ".ren" keeps it as it is.
SjisString card_file_name_for(std::string_view given);

/// Puts an existing card file out of the way of a new one of its name, never
/// deleting it: it is renamed, without replacing anything, to the first free
/// kept_card_file_name, which is returned. Nothing happens (and "" is
/// returned) when no ordinary file of that name exists.
SjisString keep_existing_card_file(LineFiles& files, const SjisString& name);

/// The n-th name (from 1) under which an earlier card file of `name` is
/// kept, in its directory: "tomoko.ren" gives "tomoko.1.ren", a name without
/// ".ren" gets ".1". A typed name can never be one of them, since the
/// dialogue refuses a "." after the first byte.
SjisString kept_card_file_name(std::string_view name, int n);

}  // namespace mail2ren
