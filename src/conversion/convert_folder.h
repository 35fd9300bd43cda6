#pragma once
// The conversion of one folder: every mail of its mail list becomes one card
// record of the card-text file.

#include <functional>
#include <memory>
#include <string_view>

#include "console/console.h"
#include "console/progress.h"
#include "conversion/card_writer.h"
#include "conversion/converted_mails.h"
#include "conversion/header_record.h"
#include "conversion/mail_list.h"

namespace mail2ren {

/// Converts every mail of `mails`, showing the mail counter in place, and
/// returns the mails converted, each with its message file as it was read,
/// not yet sealed. A failure ends the conversion with every earlier record
/// whole; closing the files is the caller's.
ConvertedMails convert_folder(Console& console, MailList& mails, CardWriter& cards, std::string_view folder_title);

/// Whether a mail, its header read, is to be converted. A mail it refuses is
/// passed over: no card is written for it and it is not among the mails
/// converted, so no purge deletes it.
using MailFilter = std::function<bool(const HeaderRecord& record)>;

/// The same, counting the mails on `progress` instead, and converting only
/// the mails `takes` accepts (every mail without one); the console gets the
/// reports about a mail (the end-of-file notice, unknown months and zones),
/// each after progress.show(). With a `spill`, the mails converted go there
/// as they come (see ConvertedMails).
ConvertedMails convert_folder(Console& console, MailList& mails, CardWriter& cards, std::string_view folder_title,
                              Progress& progress, const MailFilter& takes = {}, std::unique_ptr<File> spill = nullptr);

}  // namespace mail2ren
