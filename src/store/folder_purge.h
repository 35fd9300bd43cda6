#pragma once
// Deleting a converted folder's mails from AL-Mail's store.

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "console/progress.h"
#include "lines/line_files.h"
#include "conversion/converted_mails.h"
#include "platform/stop_signals.h"
#include "store/catalogue.h"
#include "text/bytes.h"

namespace mail2ren {

/// How long a purge waits for another copy's purge of the same folder, for a
/// box file that another program is rewriting, and for a program that still
/// holds the replaced box file open; and how often it looks again.
struct PurgePatience {
  std::chrono::milliseconds longest{2000};
  std::chrono::milliseconds step{10};
};

/// Why a removed line's message file was not deleted after all.
enum class KeptFile : std::uint8_t {
  listed_again,    ///< the new box file lists the mail once more
  changed,         ///< no longer the file converted when its turn came
  already_gone,    ///< someone else deleted it first
};

/// What a purge did.
struct PurgeOutcome {
  bool replaced = false;     ///< the box file was replaced
  std::size_t deleted = 0;   ///< how many message files were deleted (their names are not kept)
  struct Kept {
    SjisString name;
    KeptFile why;
  };
  std::vector<Kept> kept;  ///< removed lines' files left in place
};

/// A stop signal that arrived while a purge was deleting message files:
/// the box file no longer lists them, and the journal beside it names
/// those still there, which the next purge of the folder deletes.
struct PurgeStopped : StopRequested {
  SjisString folder_title;
  std::size_t files_left = 0;
};

/// A purge of a folder that stopped before its end, as its journal tells.
struct StoppedPurge {
  SjisString journal;  ///< the journal's name
  bool readable;       ///< false: it is never acted on, and the next purge refuses
};

/// The stopped purge of the folder that its next purge finishes; nothing
/// when there is none.
std::optional<StoppedPurge> stopped_purge(LineFiles& files, const Folder& folder);

/// Deletes the mails of `converted` from the folder, one purge of a folder
/// at a time. The box file is replaced first, in one step, by the box file
/// as it stands minus exactly the lines of converted mails whose message
/// files are unchanged; only then are those message files deleted, each
/// counted on `counter`. Every other byte of the box file is kept, and an
/// entry appended while the purge works is carried into the new box file.
/// At every moment the box file is whole and each mail it lists has its
/// file; a failure before the replacement leaves the folder as it was, and
/// one after it leaves the journal that the next purge finishes. A stop
/// signal during the deletions is raised as PurgeStopped.
PurgeOutcome purge_folder(LineFiles& files, const Folder& folder, const ConvertedMails& converted, Progress& counter,
                          PurgePatience patience = {});

}  // namespace mail2ren
