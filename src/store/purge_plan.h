#pragma once
// Which lines of a box file a purge removes and which message files it may
// then delete, worked out from one reading: pure, so that the rules are
// tested line by line without a file system.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/converted_mails.h"
#include "store/box_file.h"
#include "text/bytes.h"

namespace mail2ren {

/// What a converted mail's message file is now, beside the file converted.
enum class MessageFile : std::uint8_t { unchanged, changed, missing };

/// What becomes of one line of the mail list, and why a kept one stays.
enum class LineFate : std::uint8_t {
  removed,               ///< a converted mail's entry
  not_an_entry,          ///< no entry the conversion can have taken
  not_converted,         ///< the entry of a mail the pass did not convert
  file_changed,          ///< its message file is no longer the one converted
  may_hold_two_entries,  ///< it holds a lone LF, which a client may split at
  may_still_grow,        ///< the last line, without its line end yet
};

/// The new box file for one reading.
struct PurgePlan {
  BoxReading reading;
  std::string content;           ///< the reading minus the lines removed
  std::vector<LineFate> fates;   ///< one for each entry line of the reading
  bool removes_lines = false;
  /// The reading may have been taken while another program was writing the
  /// file: it does not list every converted mail, or its last line has no
  /// line end yet.
  bool may_be_unfinished = false;
  /// The reading has the mail list, and lists every mail that the earlier
  /// plan's kept lines list: one that lacks any was taken while another
  /// program rewrote the file.
  bool follows = false;
  std::vector<std::uint64_t> kept;  ///< what the kept entry lines list (listing_of), sorted
  /// Where the removed lines whose files are the converted ones begin in
  /// the reading's bytes, in the order of the lines: their names are read
  /// from there (entry_name_at), not copied.
  std::vector<std::uint32_t> to_delete;
};

/// Tells what the message file of a converted mail is now; `place` is the
/// converted set's place for the name.
using MessageFileLook = std::function<MessageFile(std::size_t place, const SjisString& name)>;

/// Every line of a converted mail goes unless its message file is no longer
/// the one converted, unless more than that one entry may stand in it (a
/// lone LF), and unless it may still be growing (the last line, without its
/// line end). A missing message file's line goes; its file is not deleted.
/// `earlier_kept` is an earlier plan's kept (empty for the first), which
/// the reading must list for the plan to follow it.
PurgePlan plan_purge(BoxReading reading, const ConvertedMails& converted, const MessageFileLook& look,
                     const std::vector<std::uint64_t>& earlier_kept = {});

}  // namespace mail2ren
