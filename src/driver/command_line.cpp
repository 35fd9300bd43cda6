/*
 * Reads the command line in one pass from left to right and answers the later questions about its
 * words: which folder one names, which day a date text means, what a split card file is called.
 * Parser fills a single CommandLine, first with the program's own options, then with the command's
 * row, then with that command's options and folders. Errors are not thrown but noted in the result
 * in both languages, and the first one stays. Folder words are stored as typed, because
 * look_up_folder needs the folder table, which parsing never touches.
 */
#include "driver/command_line.h"

#include <set>

#include "driver/command_table.h"
#include "platform/file_system.h"

namespace mail2ren {
namespace {

constexpr std::string_view box_extension = ".box";
constexpr std::string_view card_extension = ".ren";

// A lone "-" is no option and so counts as a command or folder word. "--" does pass this test, so
// parse_command_words has to tell it apart itself.
bool is_option(std::string_view word) { return word.size() > 1 && word[0] == '-'; }

// Nine digits at most, so the largest value, 999999999, fits an int of 32 bits and std::stoi
// cannot overflow. A longer run of digits can still match a title or a box file name.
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
      // Tried before the test for other options, since take_action would refuse these words as
      // unknown.
      if (take_program_option()) continue;
      if (is_option(words_.word())) {
        take_action();
      } else {
        // The break skips the loop's own step to the next word, so take_command moves past the
        // command word itself.
        take_command();
        break;
      }
    }
    // Covers the dialogue, --help, --version and any error so far: a command is set only while no
    // error is noted.
    if (!line_.command) return line_;
    parse_command_words();
    // Whatever else is wrong, --help explains the command.
    if (line_.help) {
      // The loop over the command's words does not stop at an error, so a --help after a bad
      // option is still found: "convert --bogus --help" shows the help.
      line_.usage_error.clear();
      line_.usage_error_japanese.clear();
      return line_;
    }
    // The check is called without a test for its presence, so each row of the command table needs
    // one, while take_option may be empty.
    if (line_.usage_error.empty()) line_.command->check(line_);
    return line_;
  }

 private:
  void fail(std::string english, SjisString japanese) { set_usage_error(line_, std::move(english), std::move(japanese)); }

  /// -C DIR (or -CDIR) before a command, and --encoding=NAME (or --encoding
  /// NAME), which the program takes wherever the options of a command may
  /// stand too; false for a word that is neither.
  bool take_program_option() {
    const SjisString& w = words_.word();
    // The bare -C is tested before the joined form, which would otherwise match it and add an
    // empty directory. After a command both tests fail, and the word is left to that command's own
    // options.
    if (!line_.command && w == "-C") {
      std::optional<SjisString> directory = words_.take_argument();
      if (!directory) fail("-C needs a directory",
                         "-C \x82\xC9\x82\xCD\x83\x66\x83\x42\x83\x8C\x83N\x83g\x83\x8A\x82\xAA\x97v\x82\xE8\x82\xDC"
                         "\x82\xB7");  // -C にはディレクトリが要ります
      if (directory) line_.directories.push_back(std::move(*directory));
      return true;
    }
    if (!line_.command && w.starts_with("-C")) {
      line_.directories.push_back(w.substr(2));
      return true;
    }
    if (w == encoding_option || w.starts_with(std::string(encoding_option) + "=")) {
      // The joined form drops the option and its equals sign: from "--encoding=utf-8" the first 11
      // bytes go and "utf-8" remains.
      std::optional<SjisString> name =
          w == encoding_option ? words_.take_argument() : std::optional<SjisString>(w.substr(encoding_option.size() + 1));
      // A missing name and an unknown one both leave this empty, so the tests below look at the
      // name first to tell the two errors apart.
      const std::optional<ConsoleEncoding> encoding = name ? encoding_named(*name) : std::nullopt;
      if (!name)
        fail("--encoding needs an encoding (utf-8, euc-jp or cp932)",
             // --encoding には文字コードが要ります（utf-8、euc-jp、cp932）
             "--encoding \x82\xC9\x82\xCD\x95\xB6\x8E\x9A\x83R\x81[\x83h\x82\xAA\x97v\x82\xE8\x82\xDC\x82\xB7"
             "\x81iutf-8\x81\x41\x65uc-jp\x81\x41\x63p932\x81j");
      else if (!encoding)
        fail(quoted(*name) + " is not an encoding of --encoding (utf-8, euc-jp or cp932)",
             quoted(*name) +  //  は --encoding の文字コードではありません（utf-8、euc-jp、cp932）
                 " \x82\xCD --encoding \x82\xCC\x95\xB6\x8E\x9A\x83R\x81[\x83h\x82\xC5\x82\xCD\x82\xA0\x82\xE8"
                 "\x82\xDC\x82\xB9\x82\xF1\x81iutf-8\x81\x41\x65uc-jp\x81\x41\x63p932\x81j");
      else if (encoding_given_)
        fail("--encoding given twice", "--encoding \x82\xAA\x93\xF1\x93x\x82\xA0\x82\xE8\x82\xDC\x82\xB7");  // が二度あります
      encoding_given_ = true;
      // Stored even when an error was just noted. If a later --help clears that error, the last
      // encoding given is the one in force.
      line_.encoding = encoding;
      return true;
    }
    return false;
  }

  /// --help or --version, for the program without a command.
  void take_action() {
    const SjisString& w = words_.word();
    // Keeping the dialogue value means that the word was not recognised. In line_.action the same
    // value means that no action was given yet, so a repeated "--help --help" is refused as well.
    ProgramAction action = ProgramAction::dialogue;
    if (w == "--help" || w == "-h") action = ProgramAction::help;
    if (w == "--version" || w == "-V") action = ProgramAction::version;
    if (action == ProgramAction::dialogue)
      fail(quoted(w) + " is not an option of mail2ren",
           quoted(w) +  //  は mail2ren のオプションではありません
               " \x82\xCD mail2ren \x82\xCC\x83I\x83v\x83V\x83\x87\x83\x93\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC"
               "\x82\xB9\x82\xF1");
    else if (line_.action != ProgramAction::dialogue)
      fail("--help or --version, one of them once",
           // --help か --version のどちらかを一度だけ指定してください
           "--help \x82\xA9 --version \x82\xCC\x82\xC7\x82\xBF\x82\xE7\x82\xA9\x82\xF0\x88\xEA\x93x\x82\xBE"
           "\x82\xAF\x8Ew\x92\xE8\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2");
    else
      line_.action = action;
  }

  /// The command word; after --help or --version none may follow.
  void take_command() {
    const SjisString& w = words_.word();
    const CommandRow* row = find_command(w);
    if (!row) {
      fail(quoted(w) + " is not a command (" + command_names() + ")",
           quoted(w) +  //  はコマンドではありません（
               " \x82\xCD\x83R\x83}\x83\x93\x83h\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81i" +
               command_names() + "\x81j");  // ）
    } else if (line_.action != ProgramAction::dialogue) {
      // The order matters: "--help convert" is an error, while "convert --help" explains the
      // command.
      fail(quoted(w) + " after --help or --version",
           // --help や --version のあとにコマンドは置けません:
           "--help \x82\xE2 --version \x82\xCC\x82\xA0\x82\xC6\x82\xC9\x83R\x83}\x83\x93\x83h\x82\xCD\x92u"
           "\x82\xAF\x82\xDC\x82\xB9\x82\xF1: " +
               quoted(w));
    } else {
      line_.command = row;
      words_.next();
    }
  }

  void parse_command_words() {
    // Set by "--" and never reset, so every later word is a folder, even one that starts with a
    // dash.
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
        // Reached when the row takes no options or has refused this one. The program's options
        // were tried first, so a command cannot give --encoding a meaning of its own.
        fail(quoted(w) + " is not an option of " + std::string(line_.command->name),
             quoted(w) + " \x82\xCD " + std::string(line_.command->name) +  //  は … のオプションではありません
                 " \x82\xCC\x83I\x83v\x83V\x83\x87\x83\x93\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1");
      }
    }
  }

  OptionWords words_;
  CommandLine line_;
  bool encoding_given_ = false;
};

}  // namespace

CommandLine parse_command_line(const std::vector<SjisString>& words) { return Parser(words).parse(); }

void set_usage_error(CommandLine& line, std::string english, SjisString japanese) {
  // The English text serves as the mark for both languages, so it must not be empty when an error
  // is noted.
  if (!line.usage_error.empty()) return;
  line.usage_error = std::move(english);
  line.usage_error_japanese = std::move(japanese);
}

FolderLookup look_up_folder(const FolderTable& folders, std::string_view word) {
  // A set, so a folder found both by number and by title counts once, and an error lists the
  // numbers in ascending order: a title shared by folders 5 and 2 gives "2, 5".
  std::set<int> named;
  if (is_number(word)) {
    const int number = std::stoi(std::string(word));
    // A number past the table is no error yet, since the word may still be a title or a box file
    // name.
    if (number <= folders.highest_number()) named.insert(number);
  }
  for (int i = 0; i <= folders.highest_number(); ++i)
    if (folders[i].title == word || same_file_name(folders[i].box_file_name, word)) named.insert(i);

  FolderLookup lookup;
  // Both error branches leave lookup.number at -1, so a caller has to look at usage_error before
  // using it as an index.
  if (named.empty()) {
    lookup.usage_error = "no folder " + quoted(word) + " ('mail2ren list' shows the folders)";
    lookup.usage_error_japanese =  // フォルダ … はありません（'mail2ren list' で一覧が出ます）
        "\x83t\x83H\x83\x8B\x83_ " + quoted(word) +
        " \x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81i'mail2ren list' \x82\xC5\x88\xEA\x97\x97\x82\xAA"
        "\x8Fo\x82\xDC\x82\xB7\x81j";
  } else if (named.size() > 1) {
    std::string numbers;
    for (int n : named) numbers += (numbers.empty() ? "" : ", ") + std::to_string(n);
    lookup.usage_error = quoted(word) + " names more than one folder (" + numbers + "): name it by its number";
    lookup.usage_error_japanese =  // … は複数のフォルダ（…）に当たります: 番号で指定してください
        quoted(word) + " \x82\xCD\x95\xA1\x90\x94\x82\xCC\x83t\x83H\x83\x8B\x83_\x81i" + numbers +
        "\x81j\x82\xC9\x93\x96\x82\xBD\x82\xE8\x82\xDC\x82\xB7: \x94\xD4\x8D\x86\x82\xC5\x8Ew\x92\xE8\x82\xB5"
        "\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2";
  } else {
    lookup.number = *named.begin();
  }
  return lookup;
}

namespace {

/// The number of `digits` digits at the start of `text`, taken off it.
std::optional<int> take_digits(std::string_view& text, std::size_t digits) {
  // The text is shortened only on success; too few characters or a non-digit leave it untouched.
  if (text.size() < digits) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    // For "2024" the value grows 2, 20, 202, 2024.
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

// Takes the date off the front and leaves the rest for the caller to judge. On failure part of the
// text may be gone already, which does no harm here because both callers work on their own view.
std::optional<CalendarDate> date_of(std::string_view& text, char separator) {
  const std::optional<int> year = take_digits(text, 4);
  if (!year || !take_separator(text, separator)) return std::nullopt;
  const std::optional<int> month = take_digits(text, 2);
  if (!month || !take_separator(text, separator)) return std::nullopt;
  const std::optional<int> day = take_digits(text, 2);
  if (!day) return std::nullopt;
  static constexpr int days_in[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it serves as an index into days_in. The table allows 29 days in
  // February for every year, and the leap test below takes that day back: 2023-02-29 is refused,
  // 2024-02-29 accepted.
  if (*month < 1 || *month > 12 || *day < 1 || *day > days_in[*month - 1]) return std::nullopt;
  // Full centuries are leap years only when divisible by 400: 2000 is one, 1900 is not.
  const bool leap = (*year % 4 == 0 && *year % 100 != 0) || *year % 400 == 0;
  if (*month == 2 && *day == 29 && !leap) return std::nullopt;
  return CalendarDate{*year, *month, *day};
}

}  // namespace

std::optional<CalendarDate> parse_calendar_date(std::string_view text) {
  std::optional<CalendarDate> date = date_of(text, '-');
  // Nothing may follow the day, so "2024-05-01x" gives no date. date_of has to run first, as it is
  // what shortens the text tested here.
  return date && text.empty() ? date : std::nullopt;
}

std::optional<CalendarDate> card_date(std::string_view jst_date) {
  std::optional<CalendarDate> date = date_of(jst_date, '/');
  // The date must end the text or be followed by a space: "2024/05/01 09:30:00" is taken,
  // "2024/05/011" is not. The time after the space is not examined.
  return date && (jst_date.empty() || jst_date[0] == ' ') ? date : std::nullopt;
}

SjisString split_card_file(std::string_view box_file_name) {
  std::string_view stem = box_file_name;
  // The size test keeps a name that is only ".box" whole, giving ".box.ren" instead of a bare
  // extension. The comparison minds case: "in.box" becomes "in.ren", but "IN.BOX" becomes
  // "IN.BOX.ren".
  if (stem.ends_with(box_extension) && stem.size() > box_extension.size())
    stem.remove_suffix(box_extension.size());
  return SjisString(stem) + SjisString(card_extension);
}

std::string_view command_name(const CommandRow* command) { return command ? command->name : ""; }

}  // namespace mail2ren
