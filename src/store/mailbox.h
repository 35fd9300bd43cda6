#pragma once
// AL-Mail's store as files: every name of the mailbox directory is made and
// parsed here, and nowhere else.

#include <cstdint>
#include <optional>
#include <string_view>

#include "text/bytes.h"

namespace mail2ren::mailbox {

/// Where AL-Mail keeps its files, relative to the working directory.
inline constexpr std::string_view directory = ".\\mailbox\\";
/// That directory's own name, as a path given by hand may end in it.
inline constexpr std::string_view directory_name = "mailbox";
/// The inbox, folder 0 whatever the profile says.
inline constexpr std::string_view default_box = "default.box";
/// The line that starts a box file's mail list.
inline constexpr std::string_view mail_list_line = "[Mails]";

/// The profile that names the folders' box files.
SjisString profile_path();
/// A box file of the mailbox directory.
SjisString box_file_path(std::string_view box_file_name);
/// Where a purge writes the replacement of the box file `box_path` (the
/// file a box file name leads to, links followed) before it takes its place:
/// beside it, under a name made from the identity of the file it replaces
/// (`replaced_file`). No other file is named so; one that a stopped purge
/// left is found again by the next purge of the same file.
SjisString replacement_box_path(std::string_view box_path, std::uint64_t replaced_file);
/// Where a purge of the box file `box_path` (links followed) notes what it
/// began, beside it; one that a stopped purge left is finished by the next
/// purge of the same folder. No other file is named so.
SjisString purge_journal_path(std::string_view box_path);
/// The message file of a mail index entry's name.
SjisString message_file_path(std::string_view message_name);
/// Where a purge moves a message file, beside itself, to make sure of what
/// it deletes: the file so named is the one looked at, whatever another
/// program does with the message file's name meanwhile. No other file is
/// named so.
SjisString doomed_message_path(std::string_view message_name);

/// True for a name without any directory part ("\", "/" or ":" as a
/// character of its own) that is not "." or "..": such a name, joined to the
/// mailbox directory, can only name a file inside it.
bool is_bare_file_name(std::string_view name);

/// One line of a box file's mail list: the message name before the first
/// "=", and the flag "C" right after it that marks the mail.
struct MailEntry {
  SjisString name;
  bool marked = false;
};

/// The message name a mail-list line lists: what stands before its first
/// "=", or nothing for a line without one.
std::optional<std::string_view> listed_name(std::string_view line);

/// The entry of a mail-list line, or why it cannot be one: 5 for a line
/// without "=", 55 for a name with a directory part (the conversion would
/// read, and the purge delete, a file outside the mailbox).
struct EntryReading {
  MailEntry entry;
  int error = 0;
};
EntryReading read_mail_entry(std::string_view line);

/// The entry of a mail-list line; raises the error that read_mail_entry
/// gives.
MailEntry parse_mail_entry(std::string_view line);

}  // namespace mail2ren::mailbox
