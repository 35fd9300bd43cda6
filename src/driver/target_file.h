#pragma once
// The card-text file that a folder's records go to.

#include "console/line_files.h"
#include "conversion/card_writer.h"
#include "driver/session.h"

namespace mail2ren {

/// The card-text file of a pass, open, and whether this pass made it.
struct TargetFile {
  CardWriter cards;
  bool created = false;
};

/// Asks for the target file and opens it: Enter alone appends to the
/// remembered target (or creates .\tomoko.ren the first time); a typed name
/// gets ".\" when it has no directory part, and always ".ren". An existing
/// file of the name to be created is kept under the first free
/// kept_card_file_name, and a new one is made.
TargetFile choose_target_file(Session& session, LineFiles& files);

/// The full name for a typed name (leading spaces already removed).
SjisString target_name_for(std::string_view typed);

/// The full name for a card file named on the command line: as a typed name
/// gets it, except that a name ending in ".ren" keeps it as it is.
SjisString card_file_name_for(std::string_view given);

/// Puts an existing card file out of the way of a new one of its name, never
/// deleting it: it is renamed, without replacing anything, to the first free
/// kept_card_file_name. Nothing happens when no ordinary file of that name
/// exists.
void keep_existing_card_file(LineFiles& files, const SjisString& name);

/// Makes the card file's records survive a power cut before any mail is
/// deleted (its bytes, and its name in its directory), reads back what
/// this pass wrote (75 when the file no longer holds it), then closes it.
void close_durably(LineFiles& files, TargetFile& target);

/// The n-th name (from 1) under which an earlier card file of `name` is
/// kept, in its directory: "tomoko.ren" gives "tomoko.1.ren", a name without
/// ".ren" gets ".1". A typed name can never be one of them, since the
/// dialogue refuses a "." after the first byte.
SjisString kept_card_file_name(std::string_view name, int n);

}  // namespace mail2ren
