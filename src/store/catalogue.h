#pragma once
// AL-Mail's files as the system reads them: the profile's folder list, each
// box file's title, and the mail list after a box file's "[Mails]" line.

#include "driver/session.h"

namespace mail2ren {

/// The line that starts a box file's mail list.
inline constexpr std::string_view mail_list_line = "[Mails]";

/// Fills the folder table from the profile and the box files' titles.
/// Raises on any failure; the caller takes the catalogue's failure path.
void build_folder_table(Session& session);

/// Reads the open box file up to its "[Mails]" line; sets no_mail when no
/// entry follows.
void seek_mail_list(Session& session);

/// The two-line instruction to start the system above AL-Mail's mailbox
/// directory, a key press, and the end of the system (status 1).
[[noreturn]] void take_catalogue_failure_path(Console& console);

}  // namespace mail2ren
