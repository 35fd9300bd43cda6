#pragma once
// Deleting a converted folder's mails from AL-Mail's store.

#include "console/in_place_counter.h"
#include "console/line_files.h"
#include "conversion/converted_mails.h"
#include "store/catalogue.h"

namespace mail2ren {

/// Deletes the mails of `converted` from the folder. The box file is
/// replaced first, in one step, by one that lists every line up to
/// "[Mails]" and every entry that was not converted; only then are the
/// converted mails' message files deleted, each counted on `counter`. At
/// every moment the box file is whole and each mail it lists has its file.
void purge_folder(LineFiles& files, const Folder& folder, const ConvertedMails& converted,
                  InPlaceCounter& counter);

}  // namespace mail2ren
