#pragma once
// The question after a conversion: delete the folder's mails, go on, or end.

#include "lines/line_files.h"
#include "conversion/converted_mails.h"
#include "driver/session.h"
#include "driver/target_file.h"

namespace mail2ren {

/// Asks whether to delete the converted mails of `folder` (y), keep them
/// (n) or end the system (e), asking again after any other key; purges on
/// y, once the records of `target` are on the disk. Closes the target file.
PassEnd offer_purge(Console& console, LineFiles& files, const Folder& folder, const ConvertedMails& converted,
                    TargetFile& target);

}  // namespace mail2ren
