#pragma once
// What the front ends say of a purge that stopped during its deletions, in
// the language of everything beyond the dialogue.

#include <optional>

#include "driver/language.h"
#include "lines/line_files.h"
#include "store/catalogue.h"
#include "store/folder_purge.h"

namespace mail2ren {

/// The line for standard error (CP932 for Japanese) that says what a
/// stopped purge left and that the folder's next purge finishes it.
SjisString purge_stopped_line(const PurgeStopped& stop, Language language);

/// A line about the folder's stopped purge (or its journal that cannot be
/// read); nothing when there is none.
std::optional<SjisString> stopped_purge_note(LineFiles& files, const Folder& folder, Language language);

}  // namespace mail2ren
