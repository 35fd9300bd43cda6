#include "driver/main_loop.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <variant>

#include "console/in_place_counter.h"
#include "driver/command_line.h"
#include "driver/commands.h"
#include "driver/dropped_folder.h"
#include "driver/failure_report.h"
#include "driver/purge_notes.h"
#include "driver/folder_pass.h"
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

/// The two-line instruction to start the system above AL-Mail's mailbox
/// directory and the key press after it; the system then ends with status 1.
/// The console does not say what went wrong, so the standard error does.
int take_catalogue_failure_path(Console& console, LineFiles& files, const Failure& failure) {
  console.flush();
  console.terminal().write_error_line(failure_line(failure, files));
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

/// One pass after the folder: target file, mail list, conversion, purge
/// question.
PassEnd run_pass(Session& session, LineFiles& files, ChosenFolder chosen) {
  Console& console = session.console;
  TargetChoice target = choose_target_file(console, files, session.remembered_target);
  session.remembered_target = std::move(target.name);
  PassEnd end = PassEnd::next_pass;
  InPlaceCounter counter(console);
  const PassResult result = run_folder_pass(files, chosen.folder, std::move(chosen.box), std::move(target.file),
                                            PassDisplay{console, counter, console}, [&](ConvertedMails&) {
                                              const PurgeAnswer answer = offer_purge(console, chosen.folder);
                                              end = answer.end;
                                              return answer.choice;
                                            });
  if (!result.had_mail) console.console_print(no_mail_found, true);
  return end;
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

int run_dialogue(Console& console, LineFiles& files) {
  std::optional<Session> session;
  try {
    session.emplace(Session{console, build_folder_table(files), {}});
  } catch (const Failure& failure) {
    return take_catalogue_failure_path(console, files, failure);
  }
  // Until the first target file is opened every failure means the system
  // was started in the wrong place (or AL-Mail's files went away), so the
  // first pass's folder choice runs under the catalogue's failure path.
  std::optional<ChosenFolder> chosen;
  try {
    chosen = open_chosen_folder(*session, files);
  } catch (const Failure& failure) {
    return take_catalogue_failure_path(console, files, failure);
  }
  while (chosen) {
    if (run_pass(*session, files, std::move(*chosen)) == PassEnd::end_of_system) return 0;
    chosen = open_chosen_folder(*session, files);
  }
  return 0;
}

}  // namespace

int main_loop(Terminal& terminal, FileSystem& file_system) {
  Console console(terminal);
  LineFiles files(file_system);
  // The files of a pass are owned by the pass: by the time a failure is
  // reported they are closed, so whatever was written is safe before the
  // system waits for its key.
  const int status = exit_status_of(
      [&] {
        try {
          return run_dialogue(console, files);
        } catch (const PurgeStopped& stop) {
          terminal.write_error_line(purge_stopped_line(stop, Language::japanese));
          throw;
        }
      },
      [&](const Failure& failure) {
        return report_failure(console, failure.number(), failure.line(), failure.detail());
      });
  if (terminal.is_interactive()) console.finish_line();
  console.flush();
  return status;
}

int run_program(int argc, char** argv) {
  // The options are ASCII in every spelling; what they settle (the console's
  // encoding) tells how the words that are text are spelt.
  CommandLine line = parse_command_line(program_arguments(argc, argv));
  std::optional<ConsoleEncodingChoice> console = system_console_encoding(line.encoding);
  if (!console) {
    std::fputs("mail2ren: MAIL2REN_ENCODING must be utf-8, euc-jp or cp932\n", stderr);
    return 2;
  }
  const std::vector<SjisString> words = program_arguments(argc, argv, console->encoding);
  line = parse_command_line(words);
  if (!line.usage_error.empty()) {
    // Explorer starts the program with a folder dropped on it as its one word.
    if (std::optional<DroppedFolder> dropped = dropped_folder(words, real_file_system())) {
      if (!dropped->note.empty()) show_note(dropped->note, *console);
      line = parse_command_line({"-C", dropped->directory});
    }
  }
  if (line.command) return run_command_line(line, *console);
  if (!line.usage_error.empty()) return program_usage_error(line, *console);
  if (!enter_program_directories(line, *console)) return 1;
  if (line.action != ProgramAction::dialogue) {
    errno = 0;
    if (write_standard_output(line.action == ProgramAction::help ? help_text(*console) : version_text(),
                              console->encoding))
      return 0;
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
