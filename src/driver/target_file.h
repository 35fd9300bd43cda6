#pragma once
// The card-text file that a folder's records go to.

#include "driver/session.h"

namespace mail2ren {

/// Asks for the target file and opens it as file 3: Enter alone appends to
/// the remembered target (or creates .\tomoko.ren the first time); a typed
/// name gets ".\" when it has no directory part, and always ".ren". An
/// existing file of a typed name is replaced.
void choose_target_file(Session& session);

/// The full name for a typed name (leading spaces already removed).
SjisString target_name_for(std::string_view typed);

}  // namespace mail2ren
