#pragma once
// Which lines of a box file a purge removes and which message files it may
// then delete, worked out from one reading as it is read: pure, so that the
// rules are tested line by line without a file system. Neither the reading
// nor what comes of it is held: the new box file's bytes and the names to
// delete are handed on as they are found, and the plan keeps only what
// tells one reading from another.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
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

/// Where a plan hands on what it finds; each may be left empty.
struct PlanOutput {
  /// The new box file's bytes, in order: the reading minus the lines removed.
  std::function<void(std::string_view)> content;
  /// The message file of a removed line to delete, with the converted
  /// mail its line stands for, in the order of the lines.
  std::function<void(std::string_view name, const ConvertedMail& converted)> to_delete;
  /// Each line's fate, in order.
  std::function<void(LineFate)> fate;
};

/// What a plan found of one reading.
struct PurgePlan {
  BytesDigest reading;  ///< every byte of the reading
  BytesDigest content;  ///< every byte of the new box file's
  bool has_mail_list = false;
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
  std::size_t files_to_delete = 0;

  /// True when `other` is a reading of the very same bytes.
  bool same_reading(const PurgePlan& other) const {
    return reading.size() == other.reading.size() && reading.value() == other.reading.value();
  }
};

/// Tells what the message file of a converted mail is now.
using MessageFileLook = std::function<MessageFile(const SjisString& name, const ConvertedMail& converted)>;

/// What a purge's plans take the converted mails' message files to be: each
/// unchanged until a look at it (made right before the journal's end) finds
/// it otherwise, and as found from then on. The plans need no look of their
/// own, so that a file to delete is looked at once before its turn comes,
/// not twice.
class MessageFileLooks {
 public:
  MessageFile operator()(std::string_view name, const ConvertedMail&) const {
    const auto found = found_.find(listing_of(name));
    return found == found_.end() ? MessageFile::unchanged : found->second;
  }
  /// A file found other than the plans took it to be.
  void found(std::string_view name, MessageFile state) { found_[listing_of(name)] = state; }

 private:
  std::unordered_map<std::uint64_t, MessageFile> found_;  ///< only the files not as converted
};

/// Every line of a converted mail goes unless its message file is no longer
/// the one converted, unless more than that one entry may stand in it (a
/// lone LF), and unless it may still be growing (the last line, without its
/// line end). A missing message file's line goes; its file is not deleted.
/// `earlier_kept` is an earlier plan's kept (empty for the first), which
/// the reading must list for the plan to follow it. `name` names the box
/// file in a failure.
PurgePlan plan_purge(ReadBytes reading, const SjisString& name, const ConvertedMails& converted,
                     const MessageFileLook& look, const std::vector<std::uint64_t>& earlier_kept = {},
                     const PlanOutput& output = {});

}  // namespace mail2ren
