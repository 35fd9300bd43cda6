// mail2ren check: what a conversion of the folders would stumble on, found
// before it starts.

#include <optional>
#include <string>

#include "driver/commands.h"
#include "driver/folder_check.h"
#include "platform/file_system.h"
#include "store/box_reader.h"
#include "store/folder_purge.h"
#include "text/display.h"
#include "text/failure.h"

namespace mail2ren {
namespace {

constexpr std::string_view no_equals =  // 「=」がありません
    "\x81u=\x81v\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
constexpr std::string_view not_a_bare_name =  // 名前にディレクトリが含まれています
    "\x96\xBC\x91O\x82\xC9\x83\x66\x83\x42\x83\x8C\x83N\x83g\x83\x8A\x82\xAA\x8A\xDC\x82\xDC\x82\xEA\x82\xC4\x82\xA2"
    "\x82\xDC\x82\xB7";
constexpr std::string_view missing_file =  // メールのファイルがありません
    "\x83\x81\x81[\x83\x8B\x82\xCC\x83t\x83@\x83\x43\x83\x8B\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
constexpr std::string_view not_a_regular_file =  // 普通のファイルではありません
    "\x95\x81\x92\xCA\x82\xCC\x83t\x83@\x83\x43\x83\x8B\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
constexpr std::string_view unreadable_file =  // メールのファイルを読めません
    "\x83\x81\x81[\x83\x8B\x82\xCC\x83t\x83@\x83\x43\x83\x8B\x82\xF0\x93\xC7\x82\xDF\x82\xDC\x82\xB9\x82\xF1";
constexpr std::string_view ends_inside_header =  // ヘッダーの途中でファイルが終わっています
    "\x83w\x83\x62\x83_\x81[\x82\xCC\x93r\x92\x86\x82\xC5\x83t\x83@\x83\x43\x83\x8B\x82\xAA\x8FI"
    "\x82\xED\x82\xC1\x82\xC4\x82\xA2\x82\xDC\x82\xB7";
constexpr std::string_view lone_lf =  // LF だけの改行があります
    "LF \x82\xBE\x82\xAF\x82\xCC\x89\xFC\x8Ds\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7";
constexpr std::string_view of_file = "\x82\xCC";                  // の
constexpr std::string_view line_holds = "\x8Ds\x96\xDA\x82\xC9 ";  // 行目に
constexpr std::string_view mails_and = " \x92\xCA\x81\x41";       //  通、
constexpr std::string_view no_problem = "\x96\xE2\x91\xE8\x82\xC8\x82\xB5";  // 問題なし
constexpr std::string_view problems_before = "\x96\xE2\x91\xE8 ";  // 問題
constexpr std::string_view problems_after = " \x8C\x8F";           //  件

SjisString cause(const MailProblem& problem) {
  const SjisString file = caret_notation(shown_file_name(problem.file));
  switch (problem.kind) {
    case MailProblemKind::no_equals: return SjisString(no_equals);
    case MailProblemKind::not_a_bare_name: return SjisString(not_a_bare_name);
    case MailProblemKind::missing_file: return SjisString(missing_file) + ": " + file;
    case MailProblemKind::not_a_regular_file: return SjisString(not_a_regular_file) + ": " + file;
    case MailProblemKind::unreadable_file:
      return SjisString(unreadable_file) + ": " + file + ": " + error_message(problem.number);
    case MailProblemKind::ends_inside_header: return SjisString(ends_inside_header) + ": " + file;
    case MailProblemKind::lone_lf_in_entry: return SjisString(lone_lf);
    case MailProblemKind::lone_lf_in_message:
      return file + " " + SjisString(of_file) + " " + std::to_string(problem.number) + " " + SjisString(line_holds) +
             SjisString(lone_lf);
  }
  return {};
}

}  // namespace

int run_check(CommandContext& context) {
  std::size_t problems = 0;
  for (int number : context.chosen) {
    const Folder& folder = context.folders[number];
    const SjisString label = folder_label(number, folder.title, folder.box_file_name);
    const int total = context.output.shows_progress() ? count_listed_mails(context.files, folder) : 0;
    const FolderCheck check =
        check_folder(context.files, folder, context.output.start_progress(label, total));
    for (const MailProblem& problem : check.problems)
      context.output.result_line(label + ":" + std::to_string(problem.box_line) + ": " + caret_notation(problem.entry) +
                                 ": " + cause(problem));
    SjisString summary = label + ": " + std::to_string(check.mails) + SjisString(mails_and);
    if (check.problems.empty())
      summary += no_problem;
    else
      summary += SjisString(problems_before) + std::to_string(check.problems.size()) + SjisString(problems_after);
    context.output.result_line(summary);
    if (std::optional<SjisString> note = stopped_purge_note(context.files, folder)) context.output.error_line(*note);
    problems += check.problems.size();
  }
  return problems == 0 ? 0 : 1;
}

}  // namespace mail2ren
