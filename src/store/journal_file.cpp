/*
 * Writes a purge's journal and reads its file lines back, counting the bytes written so that the
 * lines of the last noting are found again by offset. Bytes go out through write, and append adds
 * a sync, so a step noted by append is on the disk before the caller goes on. Temporaries are
 * noted first, then the message files and the end; files and noted describe what to delete once
 * that has given Noted::ended.
 */
#include "store/journal_file.h"

#include <optional>
#include <string>

#include "conversion/mail_digest.h"
#include "store/file_reading.h"
#include "store/mailbox.h"
#include "text/failure.h"

namespace mail2ren {

JournalFile::JournalFile(FileSystem& fs, SjisString name)
    : fs_(fs), name_(std::move(name)), file_(fs.create_exclusively(name_)) {
  try {
    append(journal_start());
  } catch (...) {
    // A constructor that throws gets no destructor call, so the file just made has to be dropped
    // here.
    drop();
    throw;
  }
}

JournalFile::~JournalFile() {
  if (!ended_) drop();
}

void JournalFile::note_temporary(const SjisString& name) { append(journal_temporary(name)); }

Noted JournalFile::note_files_and_end(const PlanAgain& plan_again, MessageFileLooks& looks) {
  std::string lines;
  lines.reserve(block_size + 512);
  bool as_planned = true;
  std::size_t noted = 0;
  // With only the 26-byte start line written, this is 26. A repeated call begins at the current
  // length, which keeps the lines of an attempt without an end out of the range.
  files_from_ = written_;
  PlanOutput output;
  output.to_delete = [&](std::string_view name, const ConvertedMail& converted) {
    try {
      const FileIdentity now = fs_.identity(mailbox::message_file_path(name));
      if (digest_of_file(now) == converted.file) {
        // The identity noted is the very one compared above, not a second look that could differ.
        append_journal_file({SjisString(name), now}, lines);
        ++noted;
      } else {
        looks.found(name, MessageFile::changed);
        as_planned = false;
      }
    } catch (const Failure& failure) {
      if (failure.number() != error::file_not_found) throw;
      looks.found(name, MessageFile::missing);
      as_planned = false;
    }
    if (lines.size() >= block_size) write(lines);
  };
  const bool same_reading = plan_again(output);
  write(lines);
  if (!as_planned) return Noted::not_as_converted;
  if (!same_reading) return Noted::reading_changed;
  // Taken before the end line is appended, so that files() stops short of it. The sync in that
  // append also covers the file lines, which write alone leaves unsynced.
  files_to_ = written_;
  noted_ = noted;
  append(journal_end());
  ended_ = true;
  return Noted::ended;
}

JournalFile::Files::Files(std::unique_ptr<File> file, std::uint64_t from, std::uint64_t to)
    : file_(std::move(file)), lines_(reading_of(*file_, from, to - from)) {}

std::vector<JournalEntry> JournalFile::Files::next_round(std::size_t most) {
  std::vector<JournalEntry> round;
  while (round.size() < most) {
    const std::optional<std::string_view> line = lines_.next();
    // This purge's own lines, just written: one that reads otherwise, or
    // is cut short, has been lost.
    if (!line && !lines_.rest().empty()) raise_failure(error::read_past_end, "");
    if (!line) break;
    std::optional<JournalEntry> entry = read_journal_file(*line);
    if (!entry) raise_failure(error::read_past_end, "");
    round.push_back(std::move(*entry));
  }
  return round;
}

JournalFile::Files JournalFile::files() const { return Files(fs_.open_for_reading(name_), files_from_, files_to_); }

void JournalFile::remove() {
  file_->close();
  fs_.remove(name_);
}

void JournalFile::drop() noexcept {
  // One left behind is of a purge that replaced nothing, as the next finds.
  close_and_remove(fs_, *file_, name_);
}

void JournalFile::write(std::string& lines) {
  if (lines.empty()) return;
  file_->write_all(lines);
  written_ += lines.size();
  lines.clear();
}

void JournalFile::append(std::string lines) {
  write(lines);
  file_->sync();
  // The directory is synced once, after the contents; should that throw, named_ stays false and
  // the next append tries again.
  if (!named_) {
    fs_.sync_directory_of(name_);
    named_ = true;
  }
}

}  // namespace mail2ren
