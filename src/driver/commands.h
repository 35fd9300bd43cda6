#pragma once
// The commands that work without the dialogue: list, check and convert.
// They never read standard input.

#include <vector>

#include "lines/line_files.h"
#include "driver/command_line.h"
#include "driver/command_output.h"
#include "platform/console_encoding.h"
#include "store/catalogue.h"

namespace mail2ren {

/// What every command works with, once the store's folder table is read.
struct CommandContext {
  LineFiles& files;
  CommandOutput& output;
  const FolderTable& folders;
  const CommandLine& line;
  /// The folders named (or all of them), as numbers, in their order.
  std::vector<int> chosen;
};

/// Each returns the exit status; a failure is raised to the caller, which
/// reports it.
int run_list(CommandContext& context);
int run_check(CommandContext& context);
int run_convert(CommandContext& context);

/// Runs the command of `line` (or shows its help or its usage error) after
/// entering the directories of -C; returns the exit status. Its messages
/// are in the console's encoding `console`.
int run_command_line(const CommandLine& line, const ConsoleEncodingChoice& console);

/// One line of CP932 text on standard output, in the console's encoding.
void show_note(const SjisString& note, const ConsoleEncodingChoice& console);

/// The usage error of a command line that names no command, on standard error.
int program_usage_error(const CommandLine& line, const ConsoleEncodingChoice& console);

/// Enters the directories of -C; false (with the cause on standard error)
/// when one cannot be entered.
bool enter_program_directories(const CommandLine& line, const ConsoleEncodingChoice& console);

}  // namespace mail2ren
