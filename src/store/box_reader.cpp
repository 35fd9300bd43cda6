#include "store/box_reader.h"

#include <utility>

#include "store/mailbox.h"
#include "text/failure.h"

namespace mail2ren {

BoxReader::BoxReader(LineFiles& files, const Folder& folder)
    : files_(&files), box_(files.open_for_reading(mailbox::box_file_path(folder.box_file_name))) {}

bool BoxReader::seek_mail_list() {
  // The end test follows each read and comes before the comparison, so a
  // "[Mails]" line that ends the file means no mail, as a missing one does.
  for (;;) {
    std::string_view line = box_.read_text_line_view();
    if (box_.at_end()) return false;
    if (line == mailbox::mail_list_line) return true;
  }
}

void BoxReader::read_ahead() {
  while (ahead_count_ < ahead_.size() && !box_failure_ && !box_.at_end()) {
    Ahead& entry = ahead_[(ahead_first_ + ahead_count_) % ahead_.size()];
    try {
      entry.line.assign(box_.read_text_line_view());
    } catch (...) {
      box_failure_ = std::current_exception();
      return;
    }
    entry.line_number = line_number();
    ++ahead_count_;
    mailbox::EntryReading reading = mailbox::read_mail_entry(entry.line);
    entry.error = reading.error;
    entry.opened = {};
    if (entry.error != 0) continue;
    entry.name = std::move(reading.entry.name);
    entry.marked = reading.entry.marked;
    entry.opened = files_->open_ahead(mailbox::message_file_path(entry.name));
  }
}

ListedMail BoxReader::next_mail() {
  const bool from_device = files_->reads_from_device();
  if (from_device && !from_device_) {
    for (std::size_t i = 0; i < ahead_count_; ++i) ahead_[(ahead_first_ + i) % ahead_.size()].opened.start_reading();
  }
  from_device_ = from_device;
  read_ahead();
  if (ahead_count_ == 0) {
    // Only a failure of the box file's reading, met ahead, leaves no entry
    // where at_end() said there was one.
    if (box_failure_) std::rethrow_exception(std::exchange(box_failure_, nullptr));
    next_entry_line();  // raises as a reading past the end does
  }
  Ahead& entry = ahead_[ahead_first_];
  ahead_first_ = (ahead_first_ + 1) % ahead_.size();
  --ahead_count_;
  last_line_ = entry.line;
  OpenedAhead opened = std::move(entry.opened);
  try {
    if (entry.error != 0) mailbox::parse_mail_entry(entry.line);  // raises the entry's error
    LineReader message = files_->open_for_reading(std::move(opened));
    return ListedMail{std::move(entry.name), entry.marked, std::move(message)};
  } catch (Failure& failure) {
    // A bad entry, or the entry of a message file that cannot be opened, is
    // found on its line of the box file.
    failure.locate(box_.name(), static_cast<unsigned>(entry.line_number));
    throw;
  }
}

std::optional<ListedMail> BoxReader::next_mail(MailListReport& report) {
  const std::string_view line = next_entry_line();
  const int box_line = line_number();
  mailbox::EntryReading reading = mailbox::read_mail_entry(line);
  if (reading.error != 0) {
    report.bad_entry(box_line, line, reading.error);
    return std::nullopt;
  }
  const SjisString file = mailbox::message_file_path(reading.entry.name);
  FileSystem& file_system = files_->file_system();
  if (!file_system.is_regular_file(file) && file_system.exists(file)) {
    report.not_a_regular_file(box_line, line, file);
    return std::nullopt;
  }
  try {
    LineReader message = files_->open_for_reading(file);
    return ListedMail{std::move(reading.entry.name), reading.entry.marked, std::move(message)};
  } catch (const Failure& failure) {
    report.unopened(box_line, line, file, failure);
    return std::nullopt;
  }
}

int count_listed_mails(LineFiles& files, const Folder& folder) {
  BoxReader box(files, folder);
  int mails = 0;
  if (box.seek_mail_list()) {
    for (; !box.at_end(); ++mails) box.next_entry_line();
  }
  box.close();
  return mails;
}

}  // namespace mail2ren
