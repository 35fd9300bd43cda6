#include "driver/purge.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "conversion/convert_folder.h"
#include "store/catalogue.h"
#include "platform/ending.h"
#include "text/failure.h"
#include "console/in_place_counter.h"
#include "platform/native_file.h"
#include "platform/stop_signals.h"

namespace mail2ren {
namespace {

constexpr std::string_view purge_question =  // >のフォルダのメールを削除しますか(y/n/e)? 
    ">\x82\xCC\x83t\x83H\x83\x8B\x83_\x82\xCC\x83\x81\x81[\x83\x8B\x82\xF0\x8D\xED\x8F\x9C\x82\xB5\x82\xDC"
    "\x82\xB7\x82\xA9(y/n/e)? ";
constexpr std::string_view message_extension = ".wml";
constexpr std::string_view new_box_suffix = ".new";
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

std::uint64_t box_file_size(const SjisString& path) { return NativeFile::open_for_reading(path).size(); }

void add_to_fingerprint(std::uint64_t& h, std::string_view line) {
  // FNV-1a over the line and a separator.
  for (unsigned char c : line) h = (h ^ c) * 1099511628211ull;
  h = (h ^ 0x100u) * 1099511628211ull;
}

/// The message name of an entry, or nothing for an entry that the
/// conversion cannot have taken (no "=", or a name with a directory part).
std::optional<SjisString> converted_name(std::string_view entry) {
  try {
    return message_name_of(entry);
  } catch (const Failure&) {
    return std::nullopt;
  }
}

BoxContent read_box_file(Session& session, const SjisString& path) {
  LineFiles& files = session.files;
  BoxContent box;
  box.fingerprint = 14695981039346656037ull;
  box.size = box_file_size(path);
  files.open_for_reading(file_number::box, path);

  int n = 0;
  while (!files.at_end(file_number::box)) {
    SjisString line = files.read_text_line(file_number::box);
    add_to_fingerprint(box.fingerprint, line);
    // The kept-line table holds 100 lines; the 101st ends the system
    // before anything is deleted.
    if (++n > most_kept_lines) raise_failure(error::out_of_range, path);
    bool mail_list = line == mail_list_line;
    box.kept.push_back(std::move(line));
    if (mail_list) {
      box.has_mail_list = true;
      break;
    }
  }

  while (box.has_mail_list && !files.at_end(file_number::box)) {
    SjisString entry = files.read_text_line(file_number::box);
    add_to_fingerprint(box.fingerprint, entry);
    std::optional<SjisString> name = converted_name(entry);
    if (name && session.converted.contains(*name)) {
      box.doomed += *name;
      box.doomed += '\0';
    } else {
      box.kept.push_back(std::move(entry));
    }
  }
  // A last byte that the line loop leaves unread is still part of the file;
  // the new box file must not lose it.
  if (box.has_mail_list && files.is_open(file_number::box) && !files.at_end_exactly(file_number::box)) {
    SjisString last = files.read_text_line(file_number::box);
    add_to_fingerprint(box.fingerprint, last);
    if (!last.empty() && last != "\n") box.kept.push_back(std::move(last));
  }
  files.close_file(file_number::box);
  return box;
}

void write_new_box_file(LineFiles& files, const SjisString& path, const BoxContent& box) {
  // A new file left by an earlier run that was stopped is only a copy.
  if (native_file_exists(path)) files.delete_file(path);
  files.open_for_writing(file_number::box, path);
  for (const SjisString& line : box.kept) files.write_text_line(file_number::box, {line});
  files.flush_to_disk(file_number::box);
  files.close_file(file_number::box);
}

}  // namespace

void offer_purge(Session& session) {
  Console& console = session.console;
  console.discard_typeahead();  // a key typed during the conversion is no answer
  for (;;) {
    console.console_print("", true);
    console.beep();
    console.console_print("<");
    console.console_print(session.folder().title);
    console.console_print(purge_question);
    SjisString key = ascii_upper(SjisString(1, static_cast<char>(console.read_key())));
    if (key == "E") throw SystemEnd{0};
    if (key == "N") return;
    if (key == "Y") break;
  }
  console.console_print("", true);
  purge_folder(session);
}

void purge_folder(Session& session) {
  LineFiles& files = session.files;
  const SjisString box_path = session.box_file_path();
  const SjisString new_path = box_path + SjisString(new_box_suffix);

  BoxContent box = read_box_file(session, box_path);
  if (!box.has_mail_list || box.doomed.empty()) return;  // nothing of this pass is listed

  // AL-Mail may be writing the box file while we are: the new one replaces
  // it only when it was read as it still stands.
  for (int attempt = 1;; ++attempt) {
    write_new_box_file(files, new_path, box);
    BoxContent now = read_box_file(session, box_path);
    // Reading takes a while; a look at the size right before the
    // replacement leaves only a moment in which an entry can be missed.
    if (now.fingerprint == box.fingerprint && box_file_size(box_path) == now.size) break;
    // Still moving after every try: replacing it now would drop the entries
    // added since the last reading, so the folder stays as it is.
    if (attempt == tries_against_a_moving_box_file) {
      files.delete_file(new_path);
      raise_failure(error::access_denied, box_path);
    }
    box = std::move(now);
  }
  files.replace_file(new_path, box_path);

  InPlaceCounter counter(session.console);
  std::string_view doomed(box.doomed);
  while (!doomed.empty()) {
    check_stop_signal();
    std::string_view name = doomed.substr(0, doomed.find('\0'));
    doomed.remove_prefix(name.size() + 1);
    counter.advance();
    try {
      files.delete_file(SjisString(mailbox_directory) + SjisString(name) + SjisString(message_extension));
    } catch (const Failure& failure) {
      // Already gone (AL-Mail removed it, or the entry was listed twice).
      if (failure.number() != error::file_not_found) throw;
    }
  }
  counter.show();
}

}  // namespace mail2ren
