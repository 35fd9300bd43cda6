#pragma once
// The command line: "-C DIR" and a command (list, check, convert) with its
// options and folders, or nothing of these for the dialogue. Parsing looks
// at the words only; which folder a word names is found once the folder
// table has been read.

#include <string>
#include <vector>

#include "store/catalogue.h"
#include "text/bytes.h"

namespace mail2ren {

enum class Command { dialogue, list, check, convert };

/// Where the records of `convert` go.
enum class CardTarget {
  new_file,   ///< one new card file for every folder (-o, the default)
  append,     ///< appended to one card file (-a)
  per_folder  ///< one new card file per folder, named after its box file (--split)
};

struct CommandLine {
  /// The directories of -C, each entered in turn from the one before.
  std::vector<SjisString> directories;
  /// How many words stand before the command or the dialogue's options
  /// (the -C pairs and the program's --encoding).
  std::size_t leading_words = 0;
  Command command = Command::dialogue;
  /// --help (or -h) given to the command.
  bool help = false;
  /// The folders as named, in their order.
  std::vector<SjisString> folders;
  /// convert --all.
  bool all_folders = false;
  CardTarget target = CardTarget::new_file;
  /// The card file as given to -o or -a.
  SjisString card_file = "tomoko";
  /// convert --purge.
  bool purge = false;
  /// What follows "-C DIR" when no command is named: the dialogue's own
  /// options, for the dialogue to judge.
  std::vector<SjisString> dialogue_arguments;
  /// Why the words are not a command line; empty when they are.
  std::string usage_error;
};

/// The command line of the words after the program's name.
CommandLine parse_command_line(const std::vector<SjisString>& words);

/// What a word naming a folder stands for in `folders`: the folder's number
/// (its menu number, title or box file name), or a usage error text when no
/// folder or more than one is named so.
struct FolderLookup {
  int number = -1;
  std::string usage_error;
};
FolderLookup look_up_folder(const FolderTable& folders, std::string_view word);

/// The card file of a folder under --split: its box file name with ".ren"
/// in place of ".box" (or after the name when it does not end in ".box").
SjisString split_card_file(std::string_view box_file_name);

/// The command's name as typed ("convert"), "" for the dialogue.
std::string_view command_name(Command command);

}  // namespace mail2ren
