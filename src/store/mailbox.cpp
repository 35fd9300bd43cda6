/*
 * Builds the paths of the mailbox's files and takes mail-list lines apart, working on strings
 * alone without touching the file system. The path functions join a directory, a name and fixed
 * suffixes and check nothing, so a name from a box file has to pass is_bare_file_name first.
 * read_mail_entry makes that check and reports a bad line as an error number, which
 * parse_mail_entry turns into a raised failure.
 */
#include "store/mailbox.h"

#include "text/failure.h"

namespace mail2ren::mailbox {
namespace {

constexpr std::string_view profile_name = "almail.prf";
constexpr std::string_view message_extension = ".wml";
// "<box file>.mail2ren-<16 hexadecimal digits>.tmp"
constexpr std::string_view replacement_infix = ".mail2ren-";
constexpr std::string_view replacement_suffix = ".tmp";
constexpr char marked_flag = 'C';
// "<message name>.wml.mail2ren-deleting"
constexpr std::string_view doomed_suffix = ".mail2ren-deleting";
// "<box file>.mail2ren-journal"
constexpr std::string_view journal_suffix = ".mail2ren-journal";

}  // namespace

SjisString profile_path() { return SjisString(directory) + SjisString(profile_name); }

SjisString box_file_path(std::string_view box_file_name) {
  return SjisString(directory) + SjisString(box_file_name);
}

SjisString replacement_box_path(std::string_view box_path, std::uint64_t replaced_file) {
  SjisString name(box_path);
  name += replacement_infix;
  // Highest digit first and zeros kept, so the name has a fixed length: 0x2a gives
  // "000000000000002a".
  for (int shift = 60; shift >= 0; shift -= 4) name += "0123456789abcdef"[(replaced_file >> shift) & 0xF];
  name += replacement_suffix;
  return name;
}

SjisString message_file_path(std::string_view message_name) {
  return SjisString(directory) + SjisString(message_name) + SjisString(message_extension);
}

SjisString purge_journal_path(std::string_view box_path) { return SjisString(box_path) + SjisString(journal_suffix); }

SjisString doomed_message_path(std::string_view message_name) {
  return message_file_path(message_name) + SjisString(doomed_suffix);
}

bool is_bare_file_name(std::string_view name) {
  if (name == "." || name == "..") return false;
  // "/" and ":" are never the second byte of a character, but a POSIX file
  // system takes a "/" as a separator wherever it stands.
  if (name.find_first_of("/:") != std::string_view::npos) return false;
  // A backslash counts only as a character of its own. In the pair 0x95 0x5C the second byte has
  // the backslash's value, but the lead byte makes the loop step over it. An empty name passes,
  // and its message file is ".wml".
  for (std::size_t i = 0; i < name.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(name[i]);
    if (is_lead_byte(b))
      ++i;
    else if (b == '\\')
      return false;
  }
  return true;
}

std::optional<std::string_view> listed_name(std::string_view line) {
  // "=" is never the second byte of a character, so a byte search is a
  // character search here.
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  // The result points into the caller's line and lives no longer than it; "=C" gives an empty
  // name, not nullopt.
  return line.substr(0, equals);
}

EntryReading read_mail_entry(std::string_view line) {
  const std::optional<std::string_view> name = listed_name(line);
  if (!name) return {{}, error::illegal_argument};
  const std::size_t equals = name->size();
  EntryReading reading{{SjisString(*name), false}, 0};
  // The name stays in the entry despite the error, since parse_mail_entry puts it in the failure.
  if (!is_bare_file_name(reading.entry.name)) reading.error = error::bad_file_name;
  // The length is tested first, because a line may end right at its "=".
  reading.entry.marked = equals + 1 < line.size() && line[equals + 1] == marked_flag;
  return reading;
}

MailEntry parse_mail_entry(std::string_view line) {
  EntryReading reading = read_mail_entry(line);
  if (reading.error == error::bad_file_name) raise_failure(reading.error, reading.entry.name);
  if (reading.error != 0) raise_failure(reading.error);
  return std::move(reading.entry);
}

}  // namespace mail2ren::mailbox
