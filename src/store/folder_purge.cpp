#include "store/folder_purge.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/stop_signals.h"
#include "store/mailbox.h"
#include "text/failure.h"

namespace mail2ren {
namespace {

constexpr int most_kept_lines = 100;
constexpr int tries_against_a_moving_box_file = 5;

/// The box file as the purge reads it.
struct BoxContent {
  bool has_mail_list = false;
  std::vector<SjisString> kept;     // lines up to "[Mails]", then the entries that stay
  std::string doomed;               // converted names still listed, each followed by a NUL
  std::uint64_t fingerprint = 0;    // of every line read, to notice a change under us
  std::uint64_t size = 0;           // of the file just before it was read
};

std::uint64_t box_file_size(LineFiles& files, const SjisString& path) {
  return files.file_system().open_for_reading(path)->size();
}

void add_to_fingerprint(std::uint64_t& h, std::string_view line) {
  // FNV-1a over the line and a separator.
  for (unsigned char c : line) h = (h ^ c) * 1099511628211ull;
  h = (h ^ 0x100u) * 1099511628211ull;
}

/// The message name of an entry, or nothing for an entry that the
/// conversion cannot have taken (no "=", or a name with a directory part).
std::optional<SjisString> converted_name(std::string_view entry) {
  mailbox::EntryReading reading = mailbox::read_mail_entry(entry);
  if (reading.error != 0) return std::nullopt;
  return std::move(reading.entry.name);
}

BoxContent read_box_file(LineFiles& files, const SjisString& path, const ConvertedMails& converted) {
  BoxContent box;
  box.fingerprint = 14695981039346656037ull;
  box.size = box_file_size(files, path);
  LineReader reader = files.open_for_reading(path);

  int n = 0;
  while (!reader.at_end()) {
    SjisString line = reader.read_text_line();
    add_to_fingerprint(box.fingerprint, line);
    // The kept-line table holds 100 lines; the 101st ends the system
    // before anything is deleted.
    if (++n > most_kept_lines) raise_failure(error::out_of_range, path);
    bool mail_list = line == mailbox::mail_list_line;
    box.kept.push_back(std::move(line));
    if (mail_list) {
      box.has_mail_list = true;
      break;
    }
  }

  while (box.has_mail_list && !reader.at_end()) {
    SjisString entry = reader.read_text_line();
    add_to_fingerprint(box.fingerprint, entry);
    std::optional<SjisString> name = converted_name(entry);
    if (name && converted.contains(*name)) {
      box.doomed += *name;
      box.doomed += '\0';
    } else {
      box.kept.push_back(std::move(entry));
    }
  }
  // A last byte that the line loop leaves unread is still part of the file;
  // the new box file must not lose it.
  if (box.has_mail_list && !reader.at_end_exactly()) {
    SjisString last = reader.read_text_line();
    add_to_fingerprint(box.fingerprint, last);
    if (!last.empty() && last != "\n") box.kept.push_back(std::move(last));
  }
  reader.close();
  return box;
}

void write_new_box_file(LineFiles& files, const SjisString& path, const BoxContent& box) {
  // A new file left by an earlier run that was stopped is only a copy.
  if (files.file_exists(path)) files.delete_file(path);
  LineWriter writer = files.open_for_writing(path);
  for (const SjisString& line : box.kept) writer.write_text_line({line});
  writer.flush_to_disk();
  writer.close();
}

}  // namespace

void purge_folder(LineFiles& files, const Folder& folder, const ConvertedMails& converted,
                  InPlaceCounter& counter) {
  const SjisString box_path = mailbox::box_file_path(folder.box_file_name);
  const SjisString new_path = mailbox::replacement_box_path(folder.box_file_name);

  BoxContent box = read_box_file(files, box_path, converted);
  if (!box.has_mail_list || box.doomed.empty()) return;  // nothing of this pass is listed

  // AL-Mail may be writing the box file while we are: the new one replaces
  // it only when it was read as it still stands.
  for (int attempt = 1;; ++attempt) {
    write_new_box_file(files, new_path, box);
    BoxContent now = read_box_file(files, box_path, converted);
    // Reading takes a while; a look at the size right before the
    // replacement leaves only a moment in which an entry can be missed.
    if (now.fingerprint == box.fingerprint && box_file_size(files, box_path) == now.size) break;
    // Still moving after every try: replacing it now would drop the entries
    // added since the last reading, so the folder stays as it is.
    if (attempt == tries_against_a_moving_box_file) {
      files.delete_file(new_path);
      raise_failure(error::access_denied, box_path);
    }
    box = std::move(now);
  }
  files.replace_file(new_path, box_path);

  std::string_view doomed(box.doomed);
  while (!doomed.empty()) {
    check_stop_signal();
    std::string_view name = doomed.substr(0, doomed.find('\0'));
    doomed.remove_prefix(name.size() + 1);
    counter.advance();
    try {
      files.delete_file(mailbox::message_file_path(name));
    } catch (const Failure& failure) {
      // Already gone (AL-Mail removed it, or the entry was listed twice).
      if (failure.number() != error::file_not_found) throw;
    }
  }
  counter.show();
}

}  // namespace mail2ren
