#include "driver/command_line.h"

#include <set>

#include "driver/command_table.h"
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

constexpr std::string_view encoding_option = "--encoding";

std::string quoted(std::string_view word) { return "'" + std::string(word) + "'"; }

class Parser {
 public:
  explicit Parser(const std::vector<SjisString>& words) : words_(words, 0) {}

  CommandLine parse() {
    // The program's own options, then a command or the dialogue's.
    for (; words_.at_word() && line_.usage_error.empty(); words_.next()) {
      if (take_program_option()) continue;
      if (is_option(words_.word())) {
        take_action();
      } else {
        take_command();
        break;
      }
    }
    if (!line_.command) return line_;
    parse_command_words();
    // Whatever else is wrong, --help explains the command.
    if (line_.help) {
      line_.usage_error.clear();
      return line_;
    }
    if (line_.usage_error.empty()) line_.usage_error = line_.command->check(line_);
    return line_;
  }

 private:
  void fail(std::string why) {
    if (line_.usage_error.empty()) line_.usage_error = std::move(why);
  }

  /// -C DIR (or -CDIR) before a command, and --encoding=NAME (or --encoding
  /// NAME), which the program takes wherever the options of a command may
  /// stand too; false for a word that is neither.
  bool take_program_option() {
    const SjisString& w = words_.word();
    if (!line_.command && w == "-C") {
      std::optional<SjisString> directory = words_.take_argument();
      if (!directory) fail("-C needs a directory");
      if (directory) line_.directories.push_back(std::move(*directory));
      return true;
    }
    if (!line_.command && w.starts_with("-C")) {
      line_.directories.push_back(w.substr(2));
      return true;
    }
    if (w == encoding_option || w.starts_with(std::string(encoding_option) + "=")) {
      std::optional<SjisString> name =
          w == encoding_option ? words_.take_argument() : std::optional<SjisString>(w.substr(encoding_option.size() + 1));
      const std::optional<ConsoleEncoding> encoding = name ? encoding_named(*name) : std::nullopt;
      if (!name)
        fail("--encoding needs an encoding (utf-8, euc-jp or cp932)");
      else if (!encoding)
        fail(quoted(*name) + " is not an encoding of --encoding (utf-8, euc-jp or cp932)");
      else if (encoding_given_)
        fail("--encoding given twice");
      encoding_given_ = true;
      line_.encoding = encoding;
      return true;
    }
    return false;
  }

  /// --help or --version, for the program without a command.
  void take_action() {
    const SjisString& w = words_.word();
    ProgramAction action = ProgramAction::dialogue;
    if (w == "--help" || w == "-h") action = ProgramAction::help;
    if (w == "--version" || w == "-V") action = ProgramAction::version;
    if (action == ProgramAction::dialogue)
      fail(quoted(w) + " is not an option of mail2ren");
    else if (line_.action != ProgramAction::dialogue)
      fail("--help or --version, one of them once");
    else
      line_.action = action;
  }

  /// The command word; after --help or --version none may follow.
  void take_command() {
    const SjisString& w = words_.word();
    const CommandRow* row = find_command(w);
    if (!row) {
      fail(quoted(w) + " is not a command (" + command_names() + ")");
    } else if (line_.action != ProgramAction::dialogue) {
      fail(quoted(w) + " after --help or --version");
    } else {
      line_.command = row;
      words_.next();
    }
  }

  void parse_command_words() {
    bool options_end = false;
    for (; words_.at_word(); words_.next()) {
      const SjisString& w = words_.word();
      if (options_end || !is_option(w)) {
        line_.folders.push_back(w);
      } else if (w == "--") {
        options_end = true;
      } else if (w == "--help" || w == "-h") {
        line_.help = true;
      } else if (take_program_option()) {
      } else if (!line_.command->take_option || !line_.command->take_option(words_, line_)) {
        fail(quoted(w) + " is not an option of " + std::string(line_.command->name));
      }
    }
  }

  OptionWords words_;
  CommandLine line_;
  bool encoding_given_ = false;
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

namespace {

/// The number of `digits` digits at the start of `text`, taken off it.
std::optional<int> take_digits(std::string_view& text, std::size_t digits) {
  if (text.size() < digits) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  text.remove_prefix(digits);
  return value;
}

bool take_separator(std::string_view& text, char separator) {
  if (text.empty() || text[0] != separator) return false;
  text.remove_prefix(1);
  return true;
}

std::optional<CalendarDate> date_of(std::string_view& text, char separator) {
  const std::optional<int> year = take_digits(text, 4);
  if (!year || !take_separator(text, separator)) return std::nullopt;
  const std::optional<int> month = take_digits(text, 2);
  if (!month || !take_separator(text, separator)) return std::nullopt;
  const std::optional<int> day = take_digits(text, 2);
  if (!day) return std::nullopt;
  static constexpr int days_in[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (*month < 1 || *month > 12 || *day < 1 || *day > days_in[*month - 1]) return std::nullopt;
  const bool leap = (*year % 4 == 0 && *year % 100 != 0) || *year % 400 == 0;
  if (*month == 2 && *day == 29 && !leap) return std::nullopt;
  return CalendarDate{*year, *month, *day};
}

}  // namespace

std::optional<CalendarDate> parse_calendar_date(std::string_view text) {
  std::optional<CalendarDate> date = date_of(text, '-');
  return date && text.empty() ? date : std::nullopt;
}

std::optional<CalendarDate> card_date(std::string_view jst_date) {
  std::optional<CalendarDate> date = date_of(jst_date, '/');
  return date && (jst_date.empty() || jst_date[0] == ' ') ? date : std::nullopt;
}

SjisString split_card_file(std::string_view box_file_name) {
  std::string_view stem = box_file_name;
  if (stem.ends_with(box_extension) && stem.size() > box_extension.size())
    stem.remove_suffix(box_extension.size());
  return SjisString(stem) + SjisString(card_extension);
}

std::string_view command_name(const CommandRow* command) { return command ? command->name : ""; }

}  // namespace mail2ren
