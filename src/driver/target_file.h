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

}  // namespace mail2ren
