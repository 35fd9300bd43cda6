#pragma once
// The question after a conversion: delete the folder's mails, go on, or end.

#include "console/console.h"
#include "driver/folder_pass.h"
#include "driver/session.h"
#include "store/catalogue.h"

namespace mail2ren {

/// The answer to the purge question.
struct PurgeAnswer {
  PurgeChoice choice = PurgeChoice::keep;
  PassEnd end = PassEnd::next_pass;
};

/// Asks whether to delete the converted mails of `folder` (y), keep them
/// (n) or end the system (e), asking again after any other key. The pass
/// that asks owns the card file and runs the purge.
PurgeAnswer offer_purge(Console& console, const Folder& folder);

}  // namespace mail2ren
