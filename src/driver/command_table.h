#pragma once
// The commands beside the dialogue, one row each: what the command line
// needs to read it, what its help says and where it runs. A new command is
// a row here and a file of its own with its entry point.

#include <span>
#include <string>
#include <string_view>

#include "driver/command_line.h"

namespace mail2ren {

struct CommandContext;

/// The words of a command line as the parser reads them, one at a time.
class OptionWords {
 public:
  OptionWords(const std::vector<SjisString>& words, std::size_t at) : words_(words), at_(at) {}
  bool at_word() const { return at_ < words_.size(); }
  const SjisString& word() const { return words_[at_]; }
  /// Moves to the next word.
  void next() { ++at_; }
  /// The word after the one at hand, taken as its argument; nothing at the end.
  std::optional<SjisString> take_argument() {
    if (at_ + 1 >= words_.size()) return std::nullopt;
    return words_[++at_];
  }

 private:
  const std::vector<SjisString>& words_;
  std::size_t at_;
};

struct CommandRow {
  std::string_view name;
  /// Its forms, each line ending in "\n": after "Usage: " in its help, after
  /// "usage: " in a usage error.
  std::string_view synopsis;
  /// The help after the synopsis: what it does, its options, its exit statuses.
  std::string_view help;
  /// The same in Japanese (CP932), for a console that shows it.
  std::string_view help_japanese;
  /// Takes the option at hand (and its argument); false for a word that is
  /// no option of the command. Null for a command without options.
  bool (*take_option)(OptionWords& words, CommandLine& line);
  /// The options and folders together: notes a usage error (set_usage_error)
  /// when they do not fit.
  void (*check)(CommandLine& line);
  /// Whether the command works on every folder rather than those named.
  bool (*every_folder)(const CommandLine& line);
  /// The command itself shows folders whose box file cannot be read;
  /// otherwise each is told on standard error and left out.
  bool lists_unreadable_folders;
  /// Runs the command; returns the exit status, raises a failure.
  int (*run)(CommandContext& context);
};

std::span<const CommandRow> command_table();

/// The row of the command named `name`; nullptr when none is.
const CommandRow* find_command(std::string_view name);

/// The names of the commands: "list, check, convert".
std::string command_names();

/// The program's forms without a command, each line ending in "\n".
std::string_view program_synopsis();

}  // namespace mail2ren
