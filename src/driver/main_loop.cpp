#include "driver/main_loop.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <variant>

#include "conversion/convert_folder.h"
#include "driver/commands.h"
#include "driver/failure_report.h"
#include "driver/help_text.h"
#include "driver/purge.h"
#include "driver/session.h"
#include "driver/target_file.h"
#include "platform/console_encoding.h"
#include "platform/stop_signals.h"
#include "store/box_reader.h"
#include "store/catalogue.h"
#include "store/folder_purge.h"
#include "text/display.h"
#include "text/failure.h"
#include "text/numbers.h"

namespace mail2ren {
namespace {

constexpr std::string_view asterisks = "*******************************************";
constexpr std::string_view banner_title =  //           AL-mail →　知子テキスト     
    "          AL-mail \x81\xA8\x81@\x92m\x8Eq\x83\x65\x83L\x83X\x83g     ";
constexpr std::string_view banner_dates = "              1997.7.1    rev. 1997.08.25";
constexpr std::string_view menu_end = "              99=\x8FI\x97\xB9";  //               99=終了
constexpr std::string_view folder_prompt =  // どのフォルダを知子化しますか（番号）
    "\x82\xC7\x82\xCC\x83t\x83H\x83\x8B\x83_\x82\xF0\x92m\x8Eq\x89\xBB\x82\xB5\x82\xDC\x82\xB7\x82\xA9\x81i"
    "\x94\xD4\x8D\x86\x81j";
constexpr std::string_view converting_folder =  // に含まれる手紙を知子テキスト化します
    "\x82\xC9\x8A\xDC\x82\xDC\x82\xEA\x82\xE9\x8E\xE8\x8E\x86\x82\xF0\x92m\x8Eq\x83\x65\x83L\x83X\x83g\x89\xBB"
    "\x82\xB5\x82\xDC\x82\xB7";
constexpr std::string_view no_mail_found =  // メールはありませんでした
    "\x83\x81\x81[\x83\x8B\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD";
constexpr std::string_view press_any_key =  // 任意のキーを押してください
    "\x94\x43\x88\xD3\x82\xCC\x83L\x81[\x82\xF0\x89\x9F\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2";
constexpr double end_of_system = 99;

constexpr std::string_view place_me_above_mailbox =  //  AL-Mail のmailbox の上のフォルダー（ディレクトリ）に
    " AL-Mail \x82\xCCmailbox \x82\xCC\x8F\xE3\x82\xCC\x83t\x83H\x83\x8B\x83_\x81[\x81i\x83\x66\x83\x42"
    "\x83\x8C\x83N\x83g\x83\x8A\x81j\x82\xC9";
constexpr std::string_view then_use_me =  //  このプログラムを置いてから使ってください m(__)m
    " \x82\xB1\x82\xCC\x83v\x83\x8D\x83O\x83\x89\x83\x80\x82\xF0\x92u\x82\xA2\x82\xC4\x82\xA9\x82\xE7"
    "\x8Eg\x82\xC1\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2 m(__)m";
constexpr std::string_view press_a_key =  //            何かキーを押してください
    "           \x89\xBD\x82\xA9\x83L\x81[\x82\xF0\x89\x9F\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2";

void print_banner(Console& console) {
  console.console_tab(10);
  console.console_print(asterisks, true);
  console.console_print("", true);
  console.console_tab(10);
  console.console_print(banner_title, true);
  console.console_print("", true);
  console.console_tab(10);
  console.console_print(banner_dates, true);
  console.console_tab(10);
  console.console_print(asterisks, true);
  console.console_print("", true);
}

void print_menu(Console& console, const FolderTable& folders) {
  for (int i = 0; i <= folders.highest_number(); ++i) {
    console.console_tab((i % 3) * 24);
    console.console_print_number(i);
    console.console_print(folders[i].title);
    if ((i + 1) % 3 == 0) console.console_print("", true);
  }
  console.console_print("", true);
  console.console_print(menu_end, true);
  console.console_print("", true);
  console.console_print("", true);
}

/// Banner, menu and number until a folder is chosen; nothing after 99.
std::optional<int> choose_folder(Session& session) {
  Console& console = session.console;
  int chosen = 0;
  for (;;) {
    print_banner(console);
    print_menu(console, session.folders);
    double n = console.read_number(folder_prompt);
    if (n == end_of_system) return std::nullopt;
    if (n < 0 || n > session.folders.highest_number()) continue;
    chosen = to_count(n);
    break;
  }
  console.console_colour(5);
  console.console_print("<");
  console.console_print(session.folders[chosen].title);
  console.console_print(">");
  console.console_colour(7);
  console.console_print(converting_folder, true);
  return chosen;
}

/// "mail2ren: ", the file at hand as the platform spells it, and the cause.
/// Control bytes of a name, which may come from the profile, are shown as
/// caret pairs ("^[" for ESC), so that none of them reaches the terminal.
SjisString failure_summary(const Failure& failure) {
  SjisString line = "mail2ren: ";
  if (!failure.file().empty()) line += caret_notation(shown_file_name(failure.file())) + ": ";
  return line + error_message(failure.number());
}

/// The two-line instruction to start the system above AL-Mail's mailbox
/// directory and the key press after it; the system then ends with status 1.
/// The console does not say what went wrong, so the standard error does.
int take_catalogue_failure_path(Console& console, const Failure& failure) {
  console.flush();
  console.terminal().write_error_line(failure_summary(failure));
  console.console_print("", true);
  console.console_print("", true);
  console.console_colour(4);
  console.console_print(place_me_above_mailbox, true);
  console.console_print(then_use_me, true);
  console.console_colour(7);
  console.console_print("", true);
  console.console_print(press_a_key);
  console.read_key();
  return 1;
}

/// The folder chosen and its box file open, or nothing after 99.
struct ChosenFolder {
  Folder folder;
  BoxReader box;
};

std::optional<ChosenFolder> open_chosen_folder(Session& session, LineFiles& files) {
  std::optional<int> number = choose_folder(session);
  if (!number) return std::nullopt;
  const Folder& folder = session.folders[*number];
  return ChosenFolder{folder, BoxReader(files, folder)};
}

/// One pass: folder, target file, mail list, conversion, purge question.
/// Until the first target file is opened every failure means the system
/// was started in the wrong place (or AL-Mail's files went away), so the
/// first pass's folder choice runs under the catalogue's failure path.
std::variant<PassEnd, int> run_pass(Session& session, LineFiles& files, bool catalogue_failure_armed) {
  std::optional<ChosenFolder> chosen;
  if (catalogue_failure_armed) {
    try {
      chosen = open_chosen_folder(session, files);
    } catch (const Failure& failure) {
      return take_catalogue_failure_path(session.console, failure);
    }
  } else {
    chosen = open_chosen_folder(session, files);
  }
  if (!chosen) return PassEnd::end_of_system;

  TargetFile target = choose_target_file(session, files);
  if (!chosen->box.seek_mail_list()) {
    session.console.console_print(no_mail_found, true);
    return PassEnd::next_pass;
  }
  ConvertedMails converted = convert_folder(session.console, chosen->box, target.cards, chosen->folder.title);
  chosen->box.close();
  // The records go to the file now; the file stays open until the answer,
  // so that a purge can wait for them to reach the disk.
  target.cards.file().write_out();
  return offer_purge(session.console, files, chosen->folder, converted, target);
}

/// The report of a failure that no recovery takes, and the key press after it.
int report_failure(Console& console, int number, unsigned line, const std::string& detail) {
  print_failure_report(console, number, line, detail);
  console.console_print(press_any_key);
  console.terminal().discard_typeahead();
  try {
    console.read_key();
  } catch (const InputClosed&) {
  } catch (const StopRequested& stop) {
    return 128 + stop.signal;  // stopped at the key wait, as at any other prompt
  }
  return 1;
}

int run_dialogue(Session& session, LineFiles& files) {
  try {
    session.folders = build_folder_table(files);
  } catch (const Failure& failure) {
    return take_catalogue_failure_path(session.console, failure);
  }
  for (bool first = true;; first = false) {
    std::variant<PassEnd, int> end = run_pass(session, files, first);
    if (const int* status = std::get_if<int>(&end)) return *status;
    if (std::get<PassEnd>(end) == PassEnd::end_of_system) return 0;
  }
}

/// The usage line on standard error, for an argument the program cannot take.
int usage_error() {
  std::fwrite(usage_text().data(), 1, usage_text().size(), stderr);
  return 2;
}

}  // namespace

int main_loop(Terminal& terminal, FileSystem& file_system) {
  Session session(terminal);
  LineFiles files(file_system);
  int status = 0;
  // The files of a pass are owned by the pass: by the time a failure is
  // reported they are closed, so whatever was written is safe before the
  // system waits for its key.
  try {
    status = run_dialogue(session, files);
  } catch (const PurgeStopped& stop) {
    terminal.write_error_line(purge_stopped_line(stop));
    status = 128 + stop.signal;
  } catch (const StopRequested& stop) {
    status = 128 + stop.signal;
  } catch (const InputClosed&) {
    status = 1;
  } catch (const Failure& failure) {
    status = report_failure(session.console, failure.number(), failure.line(), failure.detail());
  } catch (const std::bad_alloc&) {
    status = report_failure(session.console, error::out_of_memory, 0, {});
  }
  if (terminal.is_interactive()) session.console.finish_line();
  session.console.flush();
  return status;
}

int run_program(int argc, char** argv) {
  constexpr std::string_view encoding_prefix = "--encoding=";
  // The console's encoding is the program's, whatever the command: it is
  // settled first, wherever the option stands.
  std::optional<ConsoleEncoding> encoding_option;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--") break;
    if (!arg.starts_with(encoding_prefix)) continue;
    std::optional<ConsoleEncoding> named = encoding_named(arg.substr(encoding_prefix.size()));
    if (encoding_option || !named) return usage_error();
    encoding_option = named;
  }
  std::optional<ConsoleEncodingChoice> console = system_console_encoding(encoding_option);
  if (!console) {
    std::fputs("mail2ren: MAIL2REN_ENCODING must be utf-8, euc-jp or cp932\n", stderr);
    return 2;
  }

  // "-C DIR" and the commands; what is left is the dialogue's own.
  if (std::optional<int> status = run_command_line(argc, argv, *console)) return *status;
  std::string_view action;  // "--help", "--version" or empty for the dialogue
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "-h") arg = "--help";
    bool usable = arg.starts_with(encoding_prefix);
    if ((arg == "--help" || arg == "--version") && action.empty()) {
      action = arg;
      usable = true;
    }
    if (!usable) return usage_error();
  }
  if (!action.empty()) {
    errno = 0;
    if (write_standard_output(action == "--help" ? help_text(*console) : version_text(), console->encoding)) return 0;
    const int cause = errno;
    std::fprintf(stderr, "mail2ren: cannot write to standard output%s%s\n", cause != 0 ? ": " : "",
                 cause != 0 ? std::strerror(cause) : "");
    return 1;
  }
  install_stop_signals();
  std::unique_ptr<Terminal> terminal = open_system_terminal(*console);
  return main_loop(*terminal, real_file_system());
}

}  // namespace mail2ren
