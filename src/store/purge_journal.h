#pragma once
// What a purge began, written beside the box file before anything changes
// for good, so that a purge stopped on the way is finished by the next one.
// Pure: the journal's lines and their reading.
//
// The journal is only ever appended to: "temporary <name>" for each new
// box file the purge writes, then, right before one takes the box file's
// place, "file ..." for each message file it is about to delete, and "end".
// A journal without an end is one of a purge that replaced nothing; after
// an end whose box file was not put in place after all (another program's
// file stood there at the swap), more lines and another end may follow.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "store/box_file.h"
#include "text/bytes.h"

namespace mail2ren {

struct JournalEntry {
  SjisString message_name;
  FileIdentity identity;  ///< the message file as it was converted
};

/// What a journal tells besides its message files.
struct PurgeJournal {
  std::vector<SjisString> temporaries;  ///< new box files written
  std::size_t files = 0;                ///< message files to delete
  bool ended = false;                   ///< a new box file may be in place
};

/// The first line of every journal.
std::string journal_start();
/// The line of a new box file written.
std::string journal_temporary(std::string_view name);
/// Appends the line of a message file to delete to `to`.
void append_journal_file(const JournalEntry& entry, std::string& to);
/// The last line.
std::string journal_end();

/// The message file that a journal's line (without its line end) names;
/// nothing for a line of another kind or one this program did not write.
std::optional<JournalEntry> read_journal_file(std::string_view line);

/// A journal's lines, each without its CR LF, read a block at a time:
/// the one place that says where a journal's line ends.
class JournalLines {
 public:
  explicit JournalLines(ReadBytes read) : read_(std::move(read)), buffer_(1 << 16, '\0') {}
  /// The next whole line, valid until the next call; nothing after the last.
  std::optional<std::string_view> next();
  /// Once next() gave nothing: the bytes after the last whole line, a line
  /// cut short (empty when the reading ends with a line end).
  std::string_view rest() const { return std::string_view(buffer_).substr(begin_, end_ - begin_); }

 private:
  ReadBytes read_;
  std::string buffer_;
  std::size_t begin_ = 0;  // where the next line begins in the buffer
  std::size_t end_ = 0;    // how much of the buffer holds bytes read
};

/// A journal's reading, a block at a time, with each message file it names
/// handed to `file` in order; nothing when the bytes are no journal that
/// this program wrote (which is never acted on, though `file` may have
/// been called). A journal cut short in a line is one of a purge stopped
/// before its end, which replaced nothing.
std::optional<PurgeJournal> read_journal(const ReadBytes& read, const std::function<void(JournalEntry)>& file);

}  // namespace mail2ren
