/*
 * Holds what sets the commands apart: their usage and help texts, the reading of convert's
 * options, and the rules on which options and folders go together. The parser's words pass through
 * take_convert_option(), which fills the CommandLine one option at a time; the check functions
 * then judge the whole line, since options may come in any order. A small predicate per command
 * decides whether it works on every folder. The rows tie these to the functions that run the
 * commands, and the lookups at the end read the rows.
 */
#include "driver/command_table.h"

#include "driver/commands.h"

namespace mail2ren {
namespace {

// Each command's synopsis (after "Usage: " in its help, after "usage: " in
// a usage error) and the rest of its help.
constexpr std::string_view list_synopsis = "mail2ren [-C DIR] list\n";
// The exit statuses promised here come from commands.cpp: usage_error() returns 2, and
// run_command() returns 1 when the folder table cannot be built. A change there needs a change in
// these texts.
constexpr std::string_view list_help =
    "Lists the folders of the AL-Mail store: a header line, then one\n"
    "tab-separated line per folder with its number, title, box file and the\n"
    "number of mails it lists. Titles are shown in the console's encoding.\n"
    "\n"
    "Exit status: 0; 1 when the store cannot be read (the file and the cause\n"
    "on standard error); 2 for a usage error.\n";

constexpr std::string_view check_synopsis = "mail2ren [-C DIR] check [FOLDER...]\n";
// Status 1 also covers a named folder whose box file cannot be read: run_command() reports it,
// leaves it out and raises a status of 0 to 1.
constexpr std::string_view check_help =
    "Reads every mail that the folders list (every folder when none is named)\n"
    "as a conversion would, writes nothing, and reports what would stop or\n"
    "change a conversion: a missing, unreadable or non-regular message file,\n"
    "an entry that is not a bare name or has no \"=\", a message that ends\n"
    "inside its header, a line holding a lone LF. One line per problem (the\n"
    "folder, the box file's line, the entry, the cause) and a summary line\n"
    "per folder go to standard output.\n"
    "\n"
    "A FOLDER is a menu number, a title or a box file name.\n"
    "\n"
    "Exit status: 0 when there is nothing to report; 1 when there is, or when\n"
    "the store cannot be read; 2 for a usage error.\n";

// The second form is indented by seven spaces, the length of "Usage: " and "usage: ", so that it
// stands under the first. The last line must end in a newline as well, because usage_error() finds
// the end of each line by it.
constexpr std::string_view convert_synopsis =
    "mail2ren [-C DIR] convert [-o FILE | -a FILE] [--purge] [--dry-run] [--from DATE] [--before DATE] FOLDER...\n"
    "       mail2ren [-C DIR] convert --all [--split | -o FILE | -a FILE] [--purge] [--dry-run] [--from DATE]\n"
    "                [--before DATE]\n";
// The date rules are those of the filter in run_convert(): --from includes its day and --before
// excludes its own, so --from 2001-05-01 --before 2001-06-01 takes the whole of May.
constexpr std::string_view convert_help =
    "Converts the folders, in the order given, into card text exactly as the\n"
    "dialogue does; asks nothing.\n"
    "\n"
    "  -o FILE   write a new card file FILE (default: tomoko.ren; .ren is added\n"
    "            unless FILE ends in it). An existing file of that name is kept\n"
    "            as FILE.1.ren (or .2.ren, ...), never deleted.\n"
    "  -a FILE   append to the card file FILE\n"
    "  --all     every folder, from 0 on\n"
    "  --split   a new card file per folder, named after its box file\n"
    "            (work.box gives work.ren)\n"
    "  --purge   delete each folder's converted mails right after its\n"
    "            conversion, as the dialogue's purge does; without --purge\n"
    "            nothing is ever deleted\n"
    "  --dry-run read and convert every mail as a real run would and print the\n"
    "            same summary lines, but write no card file and delete nothing;\n"
    "            with --purge, tell how many mails the purge would delete\n"
    "  --from DATE, --before DATE\n"
    "            only the mails whose Japan date, as their card shows it, is DATE\n"
    "            or later (--from) or earlier than DATE (--before), DATE being\n"
    "            YYYY-MM-DD; --purge deletes only those. A mail without a date\n"
    "            that can be read is not converted, and the summary counts it.\n"
    "\n"
    "A FOLDER is a menu number, a title or a box file name. Each folder gives\n"
    "one summary line on standard output. Errors go to standard error with the\n"
    "dialogue's error numbers; on a terminal, standard error shows the progress.\n"
    "\n"
    "Exit status: 0; 1 after an error (the cards written before it stay whole);\n"
    "2 for a usage error, before anything is written; 128+N after stop signal N.\n";

constexpr std::string_view program_synopsis_text =
    "mail2ren [-C DIR] [--help | --version]\n"
    "       mail2ren [-C DIR] list | check [FOLDER...] | convert [OPTIONS] FOLDER...\n";

// The options of convert.

bool take_convert_option(OptionWords& words, CommandLine& line) {
  // A reference to the element in the word list, not to the reader's position: it still names the
  // option after take_argument() has moved on to the argument, and the messages below rely on
  // that.
  const SjisString& w = words.word();
  if (w == "--purge") {
    line.purge = true;
  } else if (w == "--dry-run") {
    line.dry_run = true;
  } else if (w == "--before" || w == "--from") {
    std::optional<SjisString> text = words.take_argument();
    std::optional<CalendarDate> date = text ? parse_calendar_date(*text) : std::nullopt;
    // A missing argument and an unreadable date both leave date empty, so text is tested first to
    // tell them apart. If the same option is given twice, the later date replaces the earlier.
    if (!text)
      line.usage_error = w + " needs a date (YYYY-MM-DD)";
    else if (!date)
      line.usage_error = "'" + *text + "' is not a date of " + w + " (YYYY-MM-DD)";
    else
      (w == "--before" ? line.before : line.from) = date;
  } else if (w == "--all") {
    line.all_folders = true;
  } else if (w == "--split") {
    line.split = true;
  } else if (w == "-o" || w == "-a") {
    // Only as two words: "-all" is a mistyped --all, not a file "ll" to
    // append to.
    std::optional<SjisString> file = words.take_argument();
    if (!file || file->empty()) {
      line.usage_error = w + " needs a file name";
    } else if (line.card_file_named) {
      line.usage_error = "one card file only: -o or -a, once";
    } else {
      // One flag serves -o and -a together, so "-o a -a b" is refused as well as "-o a -o b", and
      // the name and target of the first stay as they were.
      line.card_file_named = true;
      line.card_file = std::move(*file);
      line.target = w == "-a" ? CardTarget::append : CardTarget::new_file;
    }
  } else {
    // Not an option of convert; the word is still the one at hand, and nothing of the line has
    // changed.
    return false;
  }
  // True means that the word was recognised, even when its argument was bad; that is told by
  // usage_error alone.
  return true;
}

std::string check_convert(CommandLine& line) {
  if (line.split && line.card_file_named) return "--split names the card files itself: no -o or -a with it";
  // Set only after the test above, because -o and -a write target too, and --split may stand
  // before or after them.
  if (line.split) line.target = CardTarget::per_folder;
  // Equal days are refused too, because --before excludes its day: from 2001-05-01 to before
  // 2001-05-01 holds nothing, while before 2001-05-02 leaves exactly one day.
  if (line.before && line.from && *line.before <= *line.from)
    return "--before must name a day after --from: no mail is of both";
  // Exactly one of the two must be given. Unlike check, convert does not take an empty folder list
  // to mean every folder.
  if (line.all_folders && !line.folders.empty()) return "--all or folders, not both";
  if (!line.all_folders && line.folders.empty()) return "no folder named (or --all for every folder)";
  return {};
}

std::string check_list(CommandLine& line) { return line.folders.empty() ? "" : "list takes no folders"; }
std::string no_check(CommandLine&) { return {}; }

bool always(const CommandLine&) { return true; }
// For check, naming no folder means all of them; any named folder limits the work to those named.
bool when_none_named(const CommandLine& line) { return line.folders.empty(); }
bool when_all(const CommandLine& line) { return line.all_folders; }

const CommandRow rows[] = {
    {"list", list_synopsis, list_help, nullptr, check_list, always, true, run_list},
    {"check", check_synopsis, check_help, nullptr, no_check, when_none_named, false, run_check},
    {"convert", convert_synopsis, convert_help, take_convert_option, check_convert, when_all, false, run_convert},
};

}  // namespace

std::span<const CommandRow> command_table() { return rows; }

// The pointer is into the static table, so it stays valid for the whole run. The name must match
// exactly, in full and in case.
const CommandRow* find_command(std::string_view name) {
  for (const CommandRow& row : rows)
    if (row.name == name) return &row;
  return nullptr;
}

std::string command_names() {
  std::string names;
  for (const CommandRow& row : rows) names += (names.empty() ? "" : ", ") + std::string(row.name);
  return names;
}

std::string_view program_synopsis() { return program_synopsis_text; }

}  // namespace mail2ren
