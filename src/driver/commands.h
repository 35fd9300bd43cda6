#pragma once
// The commands that work without the dialogue: list, check and convert.
// They never read standard input.

#include <optional>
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

/// Takes the command line: runs a command, shows help or a usage error, and
/// enters the directories of -C. Returns the exit status when the program
/// is done. Otherwise the dialogue is to run: `argc` and `argv` are moved
/// past the words taken, so that argv[1] on is the dialogue's own options.
/// Its messages are in the console's encoding `console`.
std::optional<int> run_command_line(int& argc, char**& argv, const ConsoleEncodingChoice& console);

}  // namespace mail2ren
