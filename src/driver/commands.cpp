/*
 * Takes a parsed command line to its exit status. A usage error is answered first, then a request
 * for help, and only then are the -C directories entered and the command run. Running one builds
 * the folder table, turns the named folders into numbers, sets aside those that cannot be read and
 * calls the command's function from its table row. Failures raised on the way become one line on
 * standard error and a status, and at the end the output streams are checked for failed writes.
 */
#include "driver/commands.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "driver/command_table.h"
#include "driver/failure_report.h"
#include "driver/purge_notes.h"
#include "driver/language.h"
#include "platform/console_encoding.h"
#include "platform/file_system.h"
#include "platform/stop_signals.h"
#include "platform/terminal.h"
#include "store/folder_purge.h"
#include "text/display.h"
#include "text/failure.h"

namespace mail2ren {
namespace {

/// A command's help: its synopsis, then what it does and its exit statuses.
std::string help_of(const CommandRow& command, Language language) {
  constexpr Words usage = {"\x8Eg\x82\xA2\x95\xFB: ", "Usage: "};  // 使い方:
  return std::string(usage.in(language)) + std::string(command.synopsis) +
         std::string(language == Language::japanese ? command.help_japanese : command.help);
}

int show_help(std::string_view text, const ConsoleEncodingChoice& console) {
  errno = 0;
  // Help that could not be written counts as an error, so a redirection to a full disk ends with
  // status 1 and not with a silent 0.
  if (write_standard_output(text, console.encoding)) return 0;
  constexpr Words cannot_write = {
      "\x83w\x83\x8B\x83v\x82\xF0\x95W\x8F\x80\x8Fo\x97\xCD\x82\xC9\x8F\x91\x82\xAF\x82\xDC\x82\xB9\x82\xF1",  // ヘルプを標準出力に書けません
      "cannot write the help to standard output"};
  std::unique_ptr<Terminal> err = open_output_terminal(OutputStream::standard_error, console);
  err->write("mail2ren: " + std::string(cannot_write.in(language_of(console))));
  err->end_line();
  err->flush();
  return 1;
}

/// The usage error on standard error; nothing else has been written.
int usage_error(const CommandRow* command, const std::string& english, const SjisString& japanese,
                const ConsoleEncodingChoice& console) {
  const Language language = language_of(console);
  std::unique_ptr<Terminal> err = open_output_terminal(OutputStream::standard_error, console);
  const std::string name(command_name(command));
  // The Japanese wording is optional: where a usage error comes with English text only, that is
  // shown on a Japanese console too.
  const std::string& why = language == Language::japanese && !japanese.empty() ? japanese : english;
  err->write("mail2ren: " + (name.empty() ? "" : name + ": ") + caret_notation(why));
  err->end_line();
  constexpr Words usage_word = {"\x8Eg\x82\xA2\x95\xFB: ", "usage: "};  // 使い方:
  const std::string usage = std::string(usage_word.in(language)) + std::string(command ? command->synopsis : program_synopsis());
  // One write per line, as line ends go through end_line(). The text must end in a newline:
  // without one, find() gives npos, end + 1 wraps round to 0 and the loop starts over for ever.
  for (std::size_t at = 0; at < usage.size();) {
    std::size_t end = usage.find('\n', at);
    err->write(std::string_view(usage).substr(at, end - at));
    err->end_line();
    at = end + 1;
  }
  // Gives 'mail2ren convert --help' when the command is known and 'mail2ren --help' when it is
  // not.
  const std::string help = "'mail2ren " + (name.empty() ? "" : name + " ") + "--help'";
  if (language == Language::japanese)
    err->write("\x8F\xDA\x82\xB5\x82\xAD\x82\xCD " + help + " \x82\xF0\x8C\xA9\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81\x42");  // 詳しくは … を見てください。
  else
    err->write("Try " + help + ".");
  err->end_line();
  err->flush();
  return 2;
}

/// Enters the directories of -C; false (with the cause on standard error)
/// when one cannot be entered.
bool enter_directories(const CommandLine& line, const ConsoleEncodingChoice& console) {
  try {
    // Entered in the order given, so a relative directory counts from the one before it. When one
    // fails, those before it stay entered.
    for (const SjisString& directory : line.directories) change_directory(directory);
  } catch (const Failure& failure) {
    std::unique_ptr<Terminal> out = open_output_terminal(OutputStream::standard_output, console);
    std::unique_ptr<Terminal> err = open_output_terminal(OutputStream::standard_error, console);
    CommandOutput(*out, *err, language_of(console)).report_unusable(failure);
    return false;
  }
  return true;
}

/// The numbers of the folders the command names, or a usage error.
FolderLookup choose_folders(const CommandLine& line, const FolderTable& folders, std::vector<int>& chosen) {
  if (line.command->every_folder(line)) {
    // Folder numbers start at 0 and the highest is itself a folder, hence <=.
    for (int i = 0; i <= folders.highest_number(); ++i) chosen.push_back(i);
    return {};
  }
  for (const SjisString& word : line.folders) {
    // Repeats are found by number and not by spelling: if folder 3 has the box file work.box, then
    // "3 work.box" is refused. After an error, chosen may already hold the folders before it and
    // is not to be used.
    FolderLookup lookup = look_up_folder(folders, word);
    if (!lookup.usage_error.empty()) return lookup;
    // Its mails would be converted once more into the same cards.
    if (std::find(chosen.begin(), chosen.end(), lookup.number) != chosen.end())
      return {-1, "'" + word + "' names folder " + std::to_string(lookup.number) + " again: name each folder once",
              // … はフォルダ … を二度指しています: 一度ずつ指定してください
              "'" + word + "' \x82\xCD\x83t\x83H\x83\x8B\x83_ " + std::to_string(lookup.number) +
                  " \x82\xF0\x93\xF1\x93x\x8Ew\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB7: \x88\xEA\x93x\x82\xB8"
                  "\x82\xC2\x8Ew\x92\xE8\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2"};
    chosen.push_back(lookup.number);
  }
  return {};
}

int run_command(const CommandLine& line, const ConsoleEncodingChoice& console) {
  // Comes before the store is read or any output is opened, so that a stop signal is handled from
  // the start of the work.
  install_stop_signals();
  std::unique_ptr<Terminal> out = open_output_terminal(OutputStream::standard_output, console);
  std::unique_ptr<Terminal> err = open_output_terminal(OutputStream::standard_error, console);
  // Holds references to both terminals, so it is declared after them and destroyed before them.
  CommandOutput output(*out, *err, language_of(console));
  LineFiles files(real_file_system());
  // A purge stopped during its deletions says what it left first.
  auto run = [&] {
    FolderTable folders;
    try {
      // Folders with an unreadable box file stay in the table with their failure, so that list can
      // show them and the other commands can go on with the rest. Only a failure of the table as a
      // whole ends the run here.
      folders = build_folder_table(files, UnreadableBoxFile::keep);
    } catch (const Failure& failure) {
      output.error_line("mail2ren: " + failure_cause(failure, files, output.language()));
      return 1;
    }
    CommandContext context{files, output, folders, line, {}};
    FolderLookup lookup = choose_folders(line, folders, context.chosen);
    if (!lookup.usage_error.empty())
      return usage_error(line.command, lookup.usage_error, lookup.usage_error_japanese, console);
    if (line.command->lists_unreadable_folders) return line.command->run(context);
    // A folder whose box file cannot be read stops only itself.
    const std::vector<int> chosen = std::move(context.chosen);
    bool unreadable = false;
    for (int number : chosen) {
      const Folder& folder = folders[number];
      if (!folder.unreadable) {
        context.chosen.push_back(number);
        continue;
      }
      output.error_line("mail2ren: " + std::string(line.command->name) + ": " +
                        folder_label(number, folder.title, folder.box_file_name) + ": " +
                        failure_cause(*folder.unreadable, files, output.language()));
      unreadable = true;
    }
    // Called even when no readable folder is left; run_convert() then has nothing to do and
    // returns 0, which the next line raises to 1. A higher status from the command is kept.
    const int status = line.command->run(context);
    return unreadable ? std::max(status, 1) : status;
  };
  const int status = exit_status_of(
      [&] {
        try {
          return run();
        } catch (const PurgeStopped& stop) {
          // Only the line about the purge is written here. The exception goes on to
          // exit_status_of(), which settles the status.
          output.error_line(purge_stopped_line(stop, output.language()));
          throw;
        }
      },
      [&](const Failure& failure) {
        // The folder at hand is set by the command as it works: run_convert() sets it before it
        // opens a folder's files and clears it after the pass, so the line names the folder that
        // failed.
        output.error_line(command_failure_line(line.command->name, output.folder_at_hand(), failure, output.language()));
        return 1;
      });
  // Must come before the tests of write_error(): buffered text may fail only when it is really
  // written out.
  output.flush();
  // A script must not take a result it never got for the whole of it.
  if (out->write_error() != 0) {
    constexpr Words cannot_write = {"\x95W\x8F\x80\x8Fo\x97\xCD\x82\xC9\x8F\x91\x82\xAF\x82\xDC\x82\xB9\x82\xF1: ",  // 標準出力に書けません:
                                    "cannot write to standard output: "};
    err->write("mail2ren: " + std::string(cannot_write.in(output.language())) +
               std::string(std::strerror(out->write_error())));
    err->end_line();
    err->flush();
    return 1;
  }
  // Reports lost on standard error also make the run a failure; otherwise the command's own status
  // stands.
  return err->write_error() != 0 ? 1 : status;
}

}  // namespace

void show_note(const SjisString& note, const ConsoleEncodingChoice& console) {
  std::unique_ptr<Terminal> out = open_output_terminal(OutputStream::standard_output, console);
  out->write(note);
  out->end_line();
  out->flush();
}

int run_command_line(const CommandLine& line, const ConsoleEncodingChoice& console) {
  if (!line.usage_error.empty()) return usage_error(line.command, line.usage_error, line.usage_error_japanese, console);
  // Help is given before any directory is entered, so it works even when a -C directory does not
  // exist. It needs a command: line.command is dereferenced here.
  if (line.help) return show_help(help_of(*line.command, language_of(console)), console);
  if (!enter_directories(line, console)) return 1;
  return run_command(line, console);
}

int program_usage_error(const CommandLine& line, const ConsoleEncodingChoice& console) {
  // The command may be null here; usage_error() then shows the program's own forms in place of a
  // command's.
  return usage_error(line.command, line.usage_error, line.usage_error_japanese, console);
}

bool enter_program_directories(const CommandLine& line, const ConsoleEncodingChoice& console) {
  return enter_directories(line, console);
}

}  // namespace mail2ren
