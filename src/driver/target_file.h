#pragma once
// The card-text file that a folder's records go to.

#include "console/line_files.h"
#include "conversion/card_writer.h"
#include "driver/session.h"

namespace mail2ren {

/// Asks for the target file and opens it: Enter alone appends to the
/// remembered target (or creates .\tomoko.ren the first time); a typed name
/// gets ".\" when it has no directory part, and always ".ren". An existing
/// file of a typed name is replaced.
CardWriter choose_target_file(Session& session, LineFiles& files);

/// The full name for a typed name (leading spaces already removed).
SjisString target_name_for(std::string_view typed);

/// The full name for a card file named on the command line: as a typed name
/// gets it, except that a name ending in ".ren" keeps it as it is.
SjisString card_file_name_for(std::string_view given);

/// Puts an existing card file out of the way of a new one of its name, never
/// deleting it: it is renamed to the first free "<name>.1.ren",
/// "<name>.2.ren", ... beside it ("<name>.1", ... for a name without
/// ".ren"). Nothing happens when no ordinary file of that name exists.
void keep_existing_card_file(LineFiles& files, const SjisString& name);

}  // namespace mail2ren
