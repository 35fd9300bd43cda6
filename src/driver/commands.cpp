#include "driver/commands.h"

#include <cstdio>
#include <memory>
#include <new>

#include "platform/file_system.h"
#include "platform/stop_signals.h"
#include "platform/terminal.h"
#include "store/folder_purge.h"
#include "text/display.h"
#include "text/failure.h"

namespace mail2ren {
namespace {

// Each command's synopsis (after "Usage: " in its help, after "usage: " in
// a usage error) and the rest of its help.
constexpr std::string_view list_synopsis = "mail2ren [-C DIR] list\n";
constexpr std::string_view list_help =
    "Lists the folders of the AL-Mail store: a header line, then one\n"
    "tab-separated line per folder with its number, title, box file and the\n"
    "number of mails it lists. Titles are shown in the console's encoding.\n"
    "\n"
    "Exit status: 0; 1 when the store cannot be read (the file and the cause\n"
    "on standard error); 2 for a usage error.\n";

constexpr std::string_view check_synopsis = "mail2ren [-C DIR] check [FOLDER...]\n";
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

constexpr std::string_view convert_synopsis =
    "mail2ren [-C DIR] convert [-o FILE | -a FILE] [--purge] FOLDER...\n"
    "       mail2ren [-C DIR] convert --all [--split | -o FILE | -a FILE] [--purge]\n";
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
    "\n"
    "A FOLDER is a menu number, a title or a box file name. Each folder gives\n"
    "one summary line on standard output. Errors go to standard error with the\n"
    "dialogue's error numbers; on a terminal, standard error shows the progress.\n"
    "\n"
    "Exit status: 0; 1 after an error (the cards written before it stay whole);\n"
    "2 for a usage error, before anything is written; 128+N after stop signal N.\n";

constexpr std::string_view program_synopsis =
    "mail2ren [-C DIR] [--help | --version]\n"
    "       mail2ren [-C DIR] list | check [FOLDER...] | convert [OPTIONS] FOLDER...\n";

std::string_view synopsis_of(Command command) {
  switch (command) {
    case Command::list: return list_synopsis;
    case Command::check: return check_synopsis;
    case Command::convert: return convert_synopsis;
    default: return program_synopsis;
  }
}

/// A command's help: its synopsis, then what it does and its exit statuses.
std::string help_of(Command command) {
  std::string help = "Usage: " + std::string(synopsis_of(command));
  switch (command) {
    case Command::list: return help + std::string(list_help);
    case Command::check: return help + std::string(check_help);
    default: return help + std::string(convert_help);
  }
}

int show_help(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs("mail2ren: cannot write the help to standard output\n", stderr);
    return 1;
  }
  return 0;
}

/// The usage error on standard error; nothing else has been written.
int usage_error(Command command, const std::string& why, const ConsoleEncodingChoice& console) {
  std::unique_ptr<Terminal> err = open_output_terminal(OutputStream::standard_error, console);
  const std::string name(command_name(command));
  err->write("mail2ren: " + (name.empty() ? "" : name + ": ") + caret_notation(why));
  err->end_line();
  const std::string usage = "usage: " + std::string(synopsis_of(command));
  for (std::size_t at = 0; at < usage.size();) {
    std::size_t end = usage.find('\n', at);
    err->write(std::string_view(usage).substr(at, end - at));
    err->end_line();
    at = end + 1;
  }
  err->write("Try 'mail2ren " + (name.empty() ? "" : name + " ") + "--help'.");
  err->end_line();
  err->flush();
  return 2;
}

/// Enters the directories of -C; false (with the cause on standard error)
/// when one cannot be entered.
bool enter_directories(const CommandLine& line, const ConsoleEncodingChoice& console) {
  try {
    for (const SjisString& directory : line.directories) change_directory(directory);
  } catch (const Failure& failure) {
    std::unique_ptr<Terminal> out = open_output_terminal(OutputStream::standard_output, console);
    std::unique_ptr<Terminal> err = open_output_terminal(OutputStream::standard_error, console);
    CommandOutput(*out, *err).report_unusable(failure);
    return false;
  }
  return true;
}

/// The numbers of the folders the command names, or a usage error.
FolderLookup choose_folders(const CommandLine& line, const FolderTable& folders, std::vector<int>& chosen) {
  const bool every_folder = line.command == Command::list || line.all_folders ||
                            (line.command == Command::check && line.folders.empty());
  if (every_folder) {
    for (int i = 0; i <= folders.highest_number(); ++i) chosen.push_back(i);
    return {};
  }
  for (const SjisString& word : line.folders) {
    FolderLookup lookup = look_up_folder(folders, word);
    if (!lookup.usage_error.empty()) return lookup;
    chosen.push_back(lookup.number);
  }
  return {};
}

int run_command(const CommandLine& line, const ConsoleEncodingChoice& console) {
  install_stop_signals();
  std::unique_ptr<Terminal> out = open_output_terminal(OutputStream::standard_output, console);
  std::unique_ptr<Terminal> err = open_output_terminal(OutputStream::standard_error, console);
  CommandOutput output(*out, *err);
  LineFiles files(real_file_system());
  int status = 1;
  try {
    FolderTable folders;
    try {
      folders = build_folder_table(files);
    } catch (const Failure& failure) {
      output.report_unusable(failure);
      return 1;
    }
    CommandContext context{files, output, folders, line, {}};
    FolderLookup lookup = choose_folders(line, folders, context.chosen);
    if (!lookup.usage_error.empty()) return usage_error(line.command, lookup.usage_error, console);
    switch (line.command) {
      case Command::list: status = run_list(context); break;
      case Command::check: status = run_check(context); break;
      default: status = run_convert(context); break;
    }
  } catch (const PurgeStopped& stop) {
    output.error_line(purge_stopped_line(stop));
    status = 128 + stop.signal;
  } catch (const StopRequested& stop) {
    status = 128 + stop.signal;
  } catch (const Failure& failure) {
    output.report_failure(failure.number(), failure.line(), failure.detail());
    status = 1;
  } catch (const std::bad_alloc&) {
    output.report_failure(error::out_of_memory, 0, {});
    status = 1;
  }
  output.flush();
  return status;
}

}  // namespace

std::optional<int> run_command_line(int& argc, char**& argv, const ConsoleEncodingChoice& console) {
  const CommandLine line = parse_command_line(program_arguments(argc, argv));
  if (!line.usage_error.empty()) return usage_error(line.command, line.usage_error, console);
  if (line.command == Command::dialogue) {
    if (!enter_directories(line, console)) return 1;
    const int taken = static_cast<int>(line.leading_words);
    argc -= taken;
    argv += taken;
    return std::nullopt;
  }
  if (line.help) return show_help(help_of(line.command));
  if (!enter_directories(line, console)) return 1;
  return run_command(line, console);
}

}  // namespace mail2ren
