#pragma once
// One folder's pass, as the dialogue and the commands make it alike: the
// mail list read from the box file, each mail's card written, both files
// closed, then the purge when it is asked for.

#include <functional>

#include "console/console.h"
#include "lines/line_files.h"
#include "console/progress.h"
#include "conversion/convert_folder.h"
#include "conversion/converted_mails.h"
#include "driver/card_file.h"
#include "store/box_reader.h"
#include "store/catalogue.h"

namespace mail2ren {

/// What the front end answers once the cards are written.
enum class PurgeChoice { keep, purge };

/// Where a pass shows what it does.
struct PassDisplay {
  /// The conversion's notes about a mail.
  Console& notes;
  /// Counts the mails converted.
  Progress& progress;
  /// Counts the message files the purge deletes.
  Console& purge_count;
};

struct PassResult {
  /// The box file lists at least one mail.
  bool had_mail = false;
  int converted = 0;
  /// The purge ran.
  bool purged = false;
  int deleted = 0;
};

/// Converts the mails `box` lists into `card`, then closes both. When there
/// was mail, `ask` is called with the mails converted (not yet sealed: the
/// mails of a large folder are read back only for a purge), the records handed to
/// the file and the file still open; on PurgeChoice::purge the records are made durable
/// before the folder's converted mails are deleted. Only the mails `takes`
/// accepts (every mail without it) are converted, and so purged. A failure is raised
/// with every card written before it whole.
PassResult run_folder_pass(LineFiles& files, const Folder& folder, BoxReader box, CardFile card,
                           const PassDisplay& display, const std::function<PurgeChoice(ConvertedMails&)>& ask,
                           const MailFilter& takes = {});

}  // namespace mail2ren
