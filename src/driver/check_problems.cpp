/*
 * Turns the problems a folder check found into display text, as one cause per problem and one
 * count line per folder, in Japanese or English. problem_cause hands the record to one of two
 * switches over the same kinds, so a new kind needs a case in both. The Japanese side joins CP932
 * fragments kept as constants, while the English side writes its words in place. No state is kept
 * and nothing is printed here: run_check puts the folder label, box line and entry in front of a
 * cause and writes the line out.
 */
#include "driver/check_problems.h"

#include <string>

#include "platform/file_system.h"
#include "text/display.h"

namespace mail2ren {
namespace {

// A hex escape runs on through every hex digit that follows it. A second byte that is itself a
// digit or a letter from A to F must therefore be escaped too: \x83\x66, since \x83f would be read
// as one oversized escape. Other letters may stand plain, as the u in \x81u does.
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
// Stands alone for an entry and also ends the longer text for a message, after line_holds, so its
// wording has to fit both places.
constexpr std::string_view lone_lf =  // LF だけの改行があります
    "LF \x82\xBE\x82\xAF\x82\xCC\x89\xFC\x8Ds\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7";
// 行の終わりが CR LF でなく LF です: テキストモードでコピーしましたか?
constexpr std::string_view lf_line_ends =
    "\x8Ds\x82\xCC\x8FI\x82\xED\x82\xE8\x82\xAA CR LF \x82\xC5\x82\xC8\x82\xAD LF \x82\xC5\x82\xB7: "
    "\x83\x65\x83L\x83X\x83g\x83\x82\x81[\x83h\x82\xC5\x83R\x83s\x81[\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x82\xA9?";
constexpr std::string_view no_weekday =  // Date に曜日がありません
    "Date \x82\xC9\x97j\x93\xFA\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
// The month and zone texts are split in two around problem.detail. The spaces next to the detail
// belong to the halves, so the code that joins them adds none.
constexpr std::string_view month_before = "Date \x82\xCC\x8C\x8E\x96\xBC ";  // Date の月名
constexpr std::string_view month_after = " \x82\xF0\x92m\x82\xE8\x82\xDC\x82\xB9\x82\xF1";  // を知りません
constexpr std::string_view zone_before = "Date \x82\xCC\x8E\x9E\x8A\xD4\x91\xD1 ";  // Date の時間帯
constexpr std::string_view zone_after =  // を知りません(日本時として扱います)
    " \x82\xF0\x92m\x82\xE8\x82\xDC\x82\xB9\x82\xF1(\x93\xFA\x96{\x8E\x9E\x82\xC6\x82\xB5\x82\xC4\x88\xB5"
    "\x82\xA2\x82\xDC\x82\xB7)";
constexpr std::string_view unreadable_date = "Date \x82\xF0\x93\xC7\x82\xDF\x82\xDC\x82\xB9\x82\xF1";  // Date を読めません
constexpr std::string_view card_date_is = "\x83J\x81[\x83h\x82\xCC\x93\xFA\x95t\x82\xCD ";  // カードの日付は
constexpr std::string_view of_file = "\x82\xCC";                  // の
constexpr std::string_view line_holds = "\x8Ds\x96\xDA\x82\xC9 ";  // 行目に

// The summary fragments follow or enclose a number and carry their own spaces, so the count is put
// in bare.
constexpr std::string_view mails_and = " \x92\xCA\x81\x41";       //  通、
constexpr std::string_view no_problem = "\x96\xE2\x91\xE8\x82\xC8\x82\xB5";  // 問題なし
constexpr std::string_view problems_before = "\x96\xE2\x91\xE8 ";  // 問題
constexpr std::string_view problems_after = " \x8C\x8F";           //  件

SjisString japanese_cause(const MailProblem& problem) {
  const SjisString file = caret_notation(shown_file_name(problem.file));
  // Brings its own colon and space, so the four Date kinds append it directly as their last piece.
  // It is built for every kind, even where the record's card_date is empty and the text goes
  // unused.
  const SjisString card_date = ": " + SjisString(card_date_is) + caret_notation(problem.card_date);
  switch (problem.kind) {
    case MailProblemKind::no_equals: return SjisString(no_equals);
    case MailProblemKind::not_a_bare_name: return SjisString(not_a_bare_name);
    case MailProblemKind::missing_file: return SjisString(missing_file) + ": " + file;
    case MailProblemKind::not_a_regular_file: return SjisString(not_a_regular_file) + ": " + file;
    case MailProblemKind::unreadable_file:
      // Here problem.number is the error number, worded in the same language as the rest. For
      // lone_lf_in_message the same field holds a line number.
      return SjisString(unreadable_file) + ": " + file + ": " + error_message_in(Language::japanese, problem.number);
    case MailProblemKind::ends_inside_header: return SjisString(ends_inside_header) + ": " + file;
    case MailProblemKind::lone_lf_in_entry: return SjisString(lone_lf);
    case MailProblemKind::lone_lf_in_message:
      // of_file has no spaces of its own and gets them here, while line_holds ends in one. With
      // number 12 the text runs: file, の, 12, 行目に, then the lone LF text.
      return file + " " + SjisString(of_file) + " " + std::to_string(problem.number) + " " + SjisString(line_holds) +
             SjisString(lone_lf);
    // The file comes first because it need not be a message file: run_check reports the profile
    // with this kind too, filling in nothing but the kind and the file.
    case MailProblemKind::lf_line_ends: return file + ": " + SjisString(lf_line_ends);
    case MailProblemKind::date_without_weekday: return file + ": " + SjisString(no_weekday) + card_date;
    case MailProblemKind::unknown_month:
      return file + ": " + SjisString(month_before) + caret_notation(problem.detail) + SjisString(month_after) +
             card_date;
    case MailProblemKind::unknown_zone:
      return file + ": " + SjisString(zone_before) + caret_notation(problem.detail) + SjisString(zone_after) + card_date;
    case MailProblemKind::unreadable_date: return file + ": " + SjisString(unreadable_date) + card_date;
  }
  // The switch has no default, so a kind without a case ends up here and would be shown with an
  // empty cause.
  return {};
}

SjisString english_cause(const MailProblem& problem) {
  const SjisString file = caret_notation(shown_file_name(problem.file));
  const SjisString card_date = ": the card's date is " + caret_notation(problem.card_date);
  switch (problem.kind) {
    // This kind, like the bare name and the lone LF in an entry, names no file: the fault lies in
    // the entry, which run_check shows just before the cause.
    case MailProblemKind::no_equals: return "no \"=\" in the entry";
    case MailProblemKind::not_a_bare_name: return "the name has a directory in it";
    case MailProblemKind::missing_file: return "no message file: " + file;
    case MailProblemKind::not_a_regular_file: return "not a regular file: " + file;
    case MailProblemKind::unreadable_file:
      return "the message file cannot be read: " + file + ": " + error_message_in(Language::english, problem.number);
    case MailProblemKind::ends_inside_header: return "the file ends inside the header: " + file;
    case MailProblemKind::lone_lf_in_entry: return "a line break of LF alone";
    case MailProblemKind::lone_lf_in_message:
      return file + " line " + std::to_string(problem.number) + " holds a line break of LF alone";
    case MailProblemKind::lf_line_ends: return file + ": lines end in LF, not CR LF: copied in text mode?";
    case MailProblemKind::date_without_weekday: return file + ": the Date has no weekday" + card_date;
    case MailProblemKind::unknown_month:
      return file + ": the Date's month name " + caret_notation(problem.detail) + " is unknown" + card_date;
    case MailProblemKind::unknown_zone:
      return file + ": the Date's zone " + caret_notation(problem.detail) + " is unknown (taken as Japan time)" +
             card_date;
    case MailProblemKind::unreadable_date: return file + ": the Date cannot be read" + card_date;
  }
  return {};
}

}  // namespace

// Whatever is not Japanese gets English here, whereas check_summary below tests for English and
// gives Japanese to the rest. A further language would have to be added to both tests.
SjisString problem_cause(const MailProblem& problem, Language language) {
  return language == Language::japanese ? japanese_cause(problem) : english_cause(problem);
}

SjisString check_summary(const SjisString& label, int mails, std::size_t problems, Language language) {
  if (language == Language::english) {
    // Zero and one have their own wording, and the mail count has its own singular too: 1 mail
    // with 0 problems ends in "1 mail, no problems", 12 mails with 3 problems in "12 mails, 3
    // problems".
    const std::string found = problems == 0   ? "no problems"
                              : problems == 1 ? "1 problem"
                                              : std::to_string(problems) + " problems";
    return label + ": " + std::to_string(mails) + (mails == 1 ? " mail, " : " mails, ") + found;
  }
  // The Japanese line needs no plural forms, so only a count of zero gets separate words.
  SjisString summary = label + ": " + std::to_string(mails) + SjisString(mails_and);
  if (problems == 0) return summary + SjisString(no_problem);
  return summary + SjisString(problems_before) + std::to_string(problems) + SjisString(problems_after);
}

}  // namespace mail2ren
