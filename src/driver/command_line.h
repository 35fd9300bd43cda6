#pragma once
// The command line: the program's own options ("-C DIR", --encoding, --help,
// --version) and a command of the command table with its options and
// folders, or nothing of these for the dialogue. Parsing looks at the words
// only, once, in their order; which folder a word names is found once the
// folder table has been read.

#include <optional>
#include <string>
#include <vector>

#include "platform/console_encoding.h"
#include "store/catalogue.h"
#include "text/bytes.h"

namespace mail2ren {

struct CommandRow;

/// What the program does without a command.
enum class ProgramAction { dialogue, help, version };

/// Where the records of `convert` go.
enum class CardTarget {
  new_file,   ///< one new card file for every folder (-o, the default)
  append,     ///< appended to one card file (-a)
  per_folder  ///< one new card file per folder, named after its box file (--split)
};

/// A day of the calendar, as convert's --before and --from name it.
struct CalendarDate {
  int year = 0, month = 0, day = 0;
  auto operator<=>(const CalendarDate&) const = default;
};

/// The day of "YYYY-MM-DD" (a real one of the Gregorian calendar); nothing
/// for any other text.
std::optional<CalendarDate> parse_calendar_date(std::string_view text);

/// The day a card shows for its mail ("#K YYYY/MM/DD HH:MM:SS", the Japan
/// date); nothing when the mail had no date that could be read.
std::optional<CalendarDate> card_date(std::string_view jst_date);

struct CommandLine {
  /// The directories of -C, each entered in turn from the one before.
  std::vector<SjisString> directories;
  /// --encoding, wherever it stands.
  std::optional<ConsoleEncoding> encoding;
  /// The command's row in the command table; nullptr for the dialogue.
  const CommandRow* command = nullptr;
  /// Without a command: the dialogue, or --help or --version.
  ProgramAction action = ProgramAction::dialogue;
  /// --help (or -h) given to the command.
  bool help = false;
  /// The folders as named, in their order.
  std::vector<SjisString> folders;
  /// convert --all.
  bool all_folders = false;
  CardTarget target = CardTarget::new_file;
  /// The card file as given to -o or -a.
  SjisString card_file = "tomoko";
  /// -o or -a given.
  bool card_file_named = false;
  /// convert --split.
  bool split = false;
  /// convert --purge.
  bool purge = false;
  /// convert --dry-run.
  bool dry_run = false;
  /// convert --before DATE: mails of earlier days only.
  std::optional<CalendarDate> before;
  /// convert --from DATE: mails of that day or later only.
  std::optional<CalendarDate> from;
  /// Why the words are not a command line; empty when they are.
  std::string usage_error;
  /// The same in Japanese (CP932).
  SjisString usage_error_japanese;
};

/// Notes why the words are not a command line, unless a reason is noted
/// already: the first one found is the one told.
void set_usage_error(CommandLine& line, std::string english, SjisString japanese);

/// The command line of the words after the program's name.
CommandLine parse_command_line(const std::vector<SjisString>& words);

/// What a word naming a folder stands for in `folders`: the folder's number
/// (its menu number, title or box file name), or a usage error text when no
/// folder or more than one is named so.
struct FolderLookup {
  int number = -1;
  std::string usage_error;
  SjisString usage_error_japanese;
};
FolderLookup look_up_folder(const FolderTable& folders, std::string_view word);

/// The card file of a folder under --split: its box file name with ".ren"
/// in place of ".box" (or after the name when it does not end in ".box").
SjisString split_card_file(std::string_view box_file_name);

/// The command's name as typed ("convert"), "" for the dialogue.
std::string_view command_name(const CommandRow* command);

}  // namespace mail2ren
