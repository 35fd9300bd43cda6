#include "driver/command_line.h"

#include <set>

#include "platform/file_system.h"

namespace mail2ren {
namespace {

constexpr std::string_view box_extension = ".box";
constexpr std::string_view card_extension = ".ren";

bool is_option(std::string_view word) { return word.size() > 1 && word[0] == '-'; }

bool is_number(std::string_view word) {
  if (word.empty() || word.size() > 9) return false;
  for (char c : word)
    if (c < '0' || c > '9') return false;
  return true;
}

/// The console's encoding: an option of the program, whatever the command.
bool is_encoding_option(std::string_view word) { return word.starts_with("--encoding="); }

std::string quoted(std::string_view word) { return "'" + std::string(word) + "'"; }

class Parser {
 public:
  explicit Parser(const std::vector<SjisString>& words) : words_(words) {}

  CommandLine parse() {
    for (; at_word() && (word() == "-C" || is_encoding_option(word())); ++at_) {
      if (word() != "-C") continue;
      ++at_;
      if (!at_word()) return fail("-C needs a directory");
      line_.directories.push_back(words_[at_]);
    }
    line_.leading_words = at_;
    if (!at_word()) return line_;
    if (!take_command()) return line_;
    parse_command_words();
    // Whatever else is wrong, --help explains the command.
    if (line_.help) {
      line_.usage_error.clear();
      return line_;
    }
    if (line_.usage_error.empty()) check_combinations();
    return line_;
  }

 private:
  bool at_word() const { return at_ < words_.size(); }
  const SjisString& word() const { return words_[at_]; }

  CommandLine& fail(std::string why) {
    if (line_.usage_error.empty()) line_.usage_error = std::move(why);
    return line_;
  }

  /// The command word; false when there is none (the dialogue's options
  /// follow, or a word that is no command).
  bool take_command() {
    const SjisString& w = word();
    for (Command c : {Command::list, Command::check, Command::convert}) {
      if (w == command_name(c)) {
        line_.command = c;
        ++at_;
        return true;
      }
    }
    if (is_option(w)) {
      line_.dialogue_arguments.assign(words_.begin() + static_cast<std::ptrdiff_t>(at_), words_.end());
    } else {
      fail(quoted(w) + " is not a command (list, check, convert)");
    }
    return false;
  }

  void parse_command_words() {
    bool options_end = false;
    for (; at_word(); ++at_) {
      const SjisString& w = word();
      if (options_end || !is_option(w)) {
        line_.folders.push_back(w);
      } else if (w == "--") {
        options_end = true;
      } else if (w == "--help" || w == "-h") {
        line_.help = true;
      } else if (is_encoding_option(w)) {
        // The program's own, settled before the command line is read.
      } else if (line_.command != Command::convert || !take_convert_option(w)) {
        fail(quoted(w) + " is not an option of " + std::string(command_name(line_.command)));
      }
    }
  }

  /// One option of convert; false for a word that is none.
  bool take_convert_option(const SjisString& w) {
    if (w == "--purge") {
      line_.purge = true;
    } else if (w == "--all") {
      line_.all_folders = true;
    } else if (w == "--split") {
      split_ = true;
    } else if (w == "-o" || w == "-a") {
      take_card_file(w);
    } else {
      return false;
    }
    return true;
  }

  /// -o FILE or -a FILE. Only as two words: "-all" is a mistyped --all,
  /// not a file "ll" to append to.
  void take_card_file(const SjisString& option) {
    if (at_ + 1 >= words_.size()) {
      fail(option + " needs a file name");
      return;
    }
    SjisString file = words_[++at_];
    if (file.empty()) fail(option + " needs a file name");
    if (card_file_named_) fail("one card file only: -o or -a, once");
    card_file_named_ = true;
    line_.card_file = std::move(file);
    line_.target = option == "-a" ? CardTarget::append : CardTarget::new_file;
  }

  void check_combinations() {
    switch (line_.command) {
      case Command::list:
        if (!line_.folders.empty()) fail("list takes no folders");
        break;
      case Command::convert:
        if (split_ && card_file_named_) fail("--split names the card files itself: no -o or -a with it");
        if (split_) line_.target = CardTarget::per_folder;
        if (line_.all_folders && !line_.folders.empty()) fail("--all or folders, not both");
        if (!line_.all_folders && line_.folders.empty()) fail("no folder named (or --all for every folder)");
        break;
      default:
        break;
    }
  }

  const std::vector<SjisString>& words_;
  std::size_t at_ = 0;
  CommandLine line_;
  bool split_ = false;
  bool card_file_named_ = false;
};

}  // namespace

CommandLine parse_command_line(const std::vector<SjisString>& words) { return Parser(words).parse(); }

FolderLookup look_up_folder(const FolderTable& folders, std::string_view word) {
  std::set<int> named;
  if (is_number(word)) {
    const int number = std::stoi(std::string(word));
    if (number <= folders.highest_number()) named.insert(number);
  }
  for (int i = 0; i <= folders.highest_number(); ++i)
    if (folders[i].title == word || same_file_name(folders[i].box_file_name, word)) named.insert(i);

  FolderLookup lookup;
  if (named.empty()) {
    lookup.usage_error = "no folder " + quoted(word) + " ('mail2ren list' shows the folders)";
  } else if (named.size() > 1) {
    std::string numbers;
    for (int n : named) numbers += (numbers.empty() ? "" : ", ") + std::to_string(n);
    lookup.usage_error = quoted(word) + " names more than one folder (" + numbers + "): name it by its number";
  } else {
    lookup.number = *named.begin();
  }
  return lookup;
}

SjisString split_card_file(std::string_view box_file_name) {
  std::string_view stem = box_file_name;
  if (stem.ends_with(box_extension) && stem.size() > box_extension.size())
    stem.remove_suffix(box_extension.size());
  return SjisString(stem) + SjisString(card_extension);
}

std::string_view command_name(Command command) {
  switch (command) {
    case Command::list: return "list";
    case Command::check: return "check";
    case Command::convert: return "convert";
    default: return "";
  }
}

}  // namespace mail2ren
