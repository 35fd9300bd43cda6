#include "driver/main_loop.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "conversion/convert_folder.h"
#include "store/catalogue.h"
#include "driver/purge.h"
#include "driver/session.h"
#include "driver/target_file.h"
#include "platform/ending.h"
#include "text/failure.h"
#include "text/numbers.h"
#include "platform/stop_signals.h"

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
constexpr std::string_view error_place_end = "\x8Ds]:\x83G\x83\x89\x81[[";  // 行]:エラー[
constexpr std::string_view press_any_key =  // 任意のキーを押してください
    "\x94\x43\x88\xD3\x82\xCC\x83L\x81[\x82\xF0\x89\x9F\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2";
constexpr double end_of_system = 99;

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

void print_menu(Session& session) {
  Console& console = session.console;
  for (int i = 0; i <= session.highest_folder(); ++i) {
    console.console_tab((i % 3) * 24);
    console.console_print_number(i);
    console.console_print(session.folders[static_cast<std::size_t>(i)].title);
    if ((i + 1) % 3 == 0) console.console_print("", true);
  }
  console.console_print("", true);
  console.console_print(menu_end, true);
  console.console_print("", true);
  console.console_print("", true);
}

/// Banner, menu and number until a folder is chosen; then its box file is
/// opened as file 1.
void choose_folder(Session& session) {
  Console& console = session.console;
  for (;;) {
    print_banner(console);
    print_menu(session);
    double n = console.read_number(folder_prompt);
    if (n == end_of_system) throw SystemEnd{0};
    if (n < 0 || n > session.highest_folder()) continue;
    session.chosen_folder = to_count(n);
    break;
  }
  console.console_colour(5);
  console.console_print("<");
  console.console_print(session.folder().title);
  console.console_print(">");
  console.console_colour(7);
  console.console_print(converting_folder, true);
  session.files.open_for_reading(file_number::box, session.box_file_path());
}

void run_pass(Session& session, bool catalogue_failure_armed) {
  session.no_mail = false;
  session.converted.clear();
  if (catalogue_failure_armed) {
    // Until the first target file is opened, every failure means the
    // system was started in the wrong place (or AL-Mail's files went away).
    try {
      choose_folder(session);
    } catch (const Failure&) {
      take_catalogue_failure_path(session.console);
    }
  } else {
    choose_folder(session);
  }
  choose_target_file(session);
  seek_mail_list(session);
  if (session.no_mail) {
    session.console.console_print(no_mail_found, true);
  } else {
    convert_folder(session.console, session.files,
                   FolderFiles{file_number::box, file_number::message, file_number::target, mailbox_directory},
                   session.folder().title, session.converted);
    offer_purge(session);
  }
  session.files.close_all_files();
}

void close_quietly(LineFiles& files) {
  try {
    files.close_all_files();
  } catch (const Failure&) {
    // On the way out a file that will not close cannot be helped.
  }
}

/// The report of a failure that no recovery takes, and the key press after it.
int report_failure(Session& session, int number, unsigned line, const std::string& detail) {
  Console& console = session.console;
  // Whatever was written is made safe before the system waits.
  close_quietly(session.files);
  console.finish_line();
  console.console_print("mail2ren [" + std::to_string(line) + SjisString(error_place_end) + std::to_string(number) + "]",
                        true);
  SjisString message = error_message(number);
  if (!detail.empty()) message += (message.empty() ? "" : ": ") + detail;
  console.console_print(message, true);
  console.console_print(press_any_key);
  console.terminal().discard_typeahead();
  try {
    console.read_key();
  } catch (const InputClosed&) {
  } catch (const SystemEnd& end) {
    return end.status;  // stopped at the key wait, as at any other prompt
  }
  return 1;
}

}  // namespace

int main_loop(Terminal& terminal) {
  Session session(terminal);
  int status = 0;
  try {
    try {
      build_folder_table(session);
    } catch (const Failure&) {
      take_catalogue_failure_path(session.console);
    }
    for (bool first = true;; first = false) run_pass(session, first);
  } catch (const SystemEnd& end) {
    status = end.status;
  } catch (const InputClosed&) {
    status = 1;
  } catch (const Failure& failure) {
    status = report_failure(session, failure.number(), failure.line(), failure.detail());
  } catch (const std::bad_alloc&) {
    status = report_failure(session, error::out_of_memory, 0, {});
  }
  close_quietly(session.files);
  if (terminal.is_interactive()) session.console.finish_line();
  session.console.flush();
  return status;
}

int run_program(int argc, char** argv) {
  if (argc > 1) {
    std::string_view arg = argv[1];
    if (argc == 2 && (arg == "--help" || arg == "-h")) {
      std::fputs(
          "Usage: mail2ren\n"
          "Converts the mails of one AL-Mail folder into card text (.ren) for the\n"
          "Tomoko card database.\n"
          "Start it in the directory that holds AL-Mail's mailbox directory;\n"
          "it asks for the folder, the card-text file, and whether to delete\n"
          "the converted mails.\n"
          "\n"
          "  --help     show this help\n"
          "  --version  show the version\n",
          stdout);
      return 0;
    }
    if (argc == 2 && arg == "--version") {
      std::fputs("mail2ren " MAIL2REN_VERSION "\n", stdout);
      return 0;
    }
    std::fputs("usage: mail2ren [--help | --version]\n", stderr);
    return 2;
  }
  install_stop_signals();
  std::unique_ptr<Terminal> terminal = open_system_terminal();
  return main_loop(*terminal);
}

}  // namespace mail2ren
