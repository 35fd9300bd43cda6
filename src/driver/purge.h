#pragma once
// Deleting a converted folder's mails from AL-Mail's store.

#include "driver/session.h"

namespace mail2ren {

/// Asks whether to delete the folder's mails (y), keep them (n) or end the
/// system (e), and purges on y.
void offer_purge(Session& session);

/// Deletes the mails of this pass's conversion from the chosen folder. The
/// box file is replaced first, in one step, by one that lists every line up
/// to "[Mails]" and every entry that was not converted; only then are the
/// converted mails' message files deleted. At every moment the box file is
/// whole and each mail it lists has its file.
void purge_folder(Session& session);

}  // namespace mail2ren
