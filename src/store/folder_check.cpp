#include "store/folder_check.h"

#include "conversion/header_reader.h"
#include "platform/file_system.h"
#include "platform/stop_signals.h"
#include "store/box_reader.h"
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

/// The reports of one folder's reading, each noted as a problem of the
/// entry it concerns.
class ProblemNotes final : public MailListReport, public LineReport, public DateReports {
 public:
  explicit ProblemNotes(std::vector<MailProblem>& problems) : problems_(problems) {}

  /// The mail whose message file is read from now on.
  void reading_message(int box_line, std::string_view entry, const SjisString& file) {
    about_ = MailProblem{MailProblemKind::lone_lf_in_message, box_line, SjisString(entry), file, 0};
    in_message_ = true;
    lone_lf_noted_ = false;
  }
  void reading_box() { in_message_ = false; }

  void ends_inside_header() { note(about_, MailProblemKind::ends_inside_header); }
  void unreadable(const Failure& failure) { note(about_, MailProblemKind::unreadable_file, failure.number()); }

  void bad_entry(int box_line, std::string_view entry, int error) override {
    note({MailProblemKind::no_equals, box_line, SjisString(entry), {}, 0},
         error == error::illegal_argument ? MailProblemKind::no_equals : MailProblemKind::not_a_bare_name);
  }
  void not_a_regular_file(int box_line, std::string_view entry, const SjisString& file) override {
    note({MailProblemKind::not_a_regular_file, box_line, SjisString(entry), file, 0},
         MailProblemKind::not_a_regular_file);
  }
  void unopened(int box_line, std::string_view entry, const SjisString& file, const Failure& failure) override {
    const bool missing = failure.number() == error::file_not_found;
    note({MailProblemKind::unreadable_file, box_line, SjisString(entry), file, 0},
         missing ? MailProblemKind::missing_file : MailProblemKind::unreadable_file, missing ? 0 : failure.number());
  }

  void lone_line_feed(unsigned line, std::string_view text) override {
    if (!in_message_) {
      // The box file's line is the entry about to be read.
      note({MailProblemKind::lone_lf_in_entry, static_cast<int>(line), SjisString(text), {}, 0},
           MailProblemKind::lone_lf_in_entry);
      return;
    }
    if (lone_lf_noted_) return;
    lone_lf_noted_ = true;
    note(about_, MailProblemKind::lone_lf_in_message, static_cast<int>(line));
  }

  void unknown_month(std::string_view) override {}
  void unknown_zone(std::string_view) override {}

 private:
  void note(MailProblem problem, MailProblemKind kind, int number = 0) {
    problem.kind = kind;
    problem.number = number;
    problems_.push_back(std::move(problem));
  }

  std::vector<MailProblem>& problems_;
  MailProblem about_;
  bool in_message_ = false;
  bool lone_lf_noted_ = false;
};

/// Reads the message as the conversion does: its header by the
/// conversion's own reading, then every body line.
void read_message(LineReader& message, ProblemNotes& notes, std::string_view folder_title) {
  message.report_to(&notes);
  HeaderRecord record;
  if (!read_header(message, record, folder_title, notes)) {
    notes.ends_inside_header();
    return;
  }
  while (!message.at_end()) message.read_text_line_view();
}

}  // namespace

SjisString problem_cause(const MailProblem& problem) {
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

FolderCheck check_folder(LineFiles& files, const Folder& folder, Progress& progress) {
  FolderCheck check;
  ProblemNotes notes(check.problems);
  BoxReader box(files, folder);
  if (box.seek_mail_list()) {
    box.report_to(&notes);
    while (!box.at_end()) {
      check_stop_signal();
      progress.advance();
      ++check.mails;
      notes.reading_box();
      std::optional<ListedMail> mail = box.next_mail(notes);
      if (!mail) continue;
      notes.reading_message(box.line_number(), box.entry_line(), mail->message.name());
      try {
        read_message(mail->message, notes, folder.title);
        mail->message.close();
      } catch (const Failure& failure) {
        notes.unreadable(failure);
      }
    }
  }
  box.close();
  progress.finish();
  return check;
}

}  // namespace mail2ren
