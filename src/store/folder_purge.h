#pragma once
// Deleting a converted folder's mails from AL-Mail's store.

#include <chrono>

#include "console/in_place_counter.h"
#include "lines/line_files.h"
#include "conversion/converted_mails.h"
#include "store/catalogue.h"

namespace mail2ren {

/// How long a purge waits for another copy's purge of the same folder, for a
/// box file that another program is rewriting, and for a program that still
/// holds the replaced box file open; and how often it looks again.
struct PurgePatience {
  std::chrono::milliseconds longest{2000};
  std::chrono::milliseconds step{10};
};

/// Deletes the mails of `converted` from the folder, one purge of a folder
/// at a time. The box file is replaced first, in one step, by the box file
/// as it stands minus exactly the lines of converted mails whose message
/// files are unchanged; only then are those message files deleted, each
/// counted on `counter`. Every other byte of the box file is kept, and an
/// entry appended while the purge works is carried into the new box file.
/// At every moment the box file is whole and each mail it lists has its
/// file; a failure before the replacement leaves the folder as it was.
void purge_folder(LineFiles& files, const Folder& folder, const ConvertedMails& converted, InPlaceCounter& counter,
                  PurgePatience patience = {});

}  // namespace mail2ren
