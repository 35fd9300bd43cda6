#include "store/folder_check.h"

#include <algorithm>
#include <utility>

#include "conversion/header_reader.h"
#include "platform/file_system.h"
#include "platform/stop_signals.h"
#include "store/box_reader.h"
#include "store/mailbox.h"
#include "text/failure.h"

namespace mail2ren {
namespace {

/// The reports of one folder's reading, each noted as a problem of the
/// entry it concerns.
class ProblemNotes final : public MailListReport, public LineReport, public DateReports {
 public:
  ProblemNotes(std::vector<MailProblem>& problems, SjisString box_file)
      : problems_(problems), box_file_(std::move(box_file)) {}

  /// The box file's lines before its mail list are read from now on: only
  /// a first line holding an LF is kept in mind.
  void reading_box_head() { reading_ = Reading::box_head; }
  /// The box file's head ended the file: its lines end in LF when its first
  /// and only line holds one.
  void box_head_ended(const LineReader& box) {
    if (first_line_holds_lf_ && box.lines_read() == 1)
      note({MailProblemKind::lf_line_ends, 0, {}, box_file_, 0, {}, {}}, MailProblemKind::lf_line_ends);
  }
  void reading_entry() { reading_ = Reading::entry; }
  /// The mail whose message file is read from now on.
  void reading_message(int box_line, std::string_view entry, const SjisString& file) {
    about_ = MailProblem{MailProblemKind::lone_lf_in_message, box_line, SjisString(entry), file, 0, {}, {}};
    reading_ = Reading::message;
    lone_lf_at_ = problems_.size();
    lone_lf_noted_ = false;
    first_line_holds_lf_ = false;
    doubts_.clear();
  }

  /// The message ended inside its header. A file that is one line holding
  /// an LF is a file whose lines end in LF: that is the one cause to tell.
  void ends_inside_header(const LineReader& message) {
    if (first_line_holds_lf_ && message.lines_read() == 1) {
      problems_[lone_lf_at_].kind = MailProblemKind::lf_line_ends;
      problems_[lone_lf_at_].number = 0;
      return;
    }
    note(about_, MailProblemKind::ends_inside_header);
  }
  /// The header is read: each doubt about its Date, with the date the card
  /// will show. A Date without a weekday has its parts shifted, and one
  /// that cannot be read is not read at all: either is the one cause told.
  void header_read(const HeaderRecord& record) {
    auto doubted = [&](DateDoubt doubt) {
      return std::any_of(doubts_.begin(), doubts_.end(), [&](const auto& d) { return d.first == doubt; });
    };
    for (DateDoubt single : {DateDoubt::no_weekday, DateDoubt::unreadable}) {
      if (!doubted(single)) continue;
      std::erase_if(doubts_, [&](const auto& d) { return d.first != single; });
      doubts_.resize(1);
      break;
    }
    for (const auto& [doubt, text] : doubts_) {
      MailProblem problem = about_;
      problem.detail = text;
      problem.card_date = record.jst_date;
      note(std::move(problem), kind_of(doubt));
    }
  }
  void unreadable(const Failure& failure) { note(about_, MailProblemKind::unreadable_file, failure.number()); }

  void bad_entry(int box_line, std::string_view entry, int error) override {
    note({MailProblemKind::no_equals, box_line, SjisString(entry), {}, 0, {}, {}},
         error == error::illegal_argument ? MailProblemKind::no_equals : MailProblemKind::not_a_bare_name);
  }
  void not_a_regular_file(int box_line, std::string_view entry, const SjisString& file) override {
    note({MailProblemKind::not_a_regular_file, box_line, SjisString(entry), file, 0, {}, {}},
         MailProblemKind::not_a_regular_file);
  }
  void unopened(int box_line, std::string_view entry, const SjisString& file, const Failure& failure) override {
    const bool missing = failure.number() == error::file_not_found;
    note({MailProblemKind::unreadable_file, box_line, SjisString(entry), file, 0, {}, {}},
         missing ? MailProblemKind::missing_file : MailProblemKind::unreadable_file, missing ? 0 : failure.number());
  }

  void lone_line_feed(unsigned line, std::string_view text) override {
    if (line == 1) first_line_holds_lf_ = true;
    switch (reading_) {
      case Reading::box_head:
        return;
      case Reading::entry:
        // The box file's line is the entry about to be read.
        note({MailProblemKind::lone_lf_in_entry, static_cast<int>(line), SjisString(text), {}, 0, {}, {}},
             MailProblemKind::lone_lf_in_entry);
        return;
      case Reading::message:
        if (lone_lf_noted_) return;
        lone_lf_noted_ = true;
        lone_lf_at_ = problems_.size();
        note(about_, MailProblemKind::lone_lf_in_message, static_cast<int>(line));
        return;
    }
  }

  void unknown_month(std::string_view) override {}
  void unknown_zone(std::string_view) override {}
  void doubtful_date(DateDoubt doubt, std::string_view text) override { doubts_.emplace_back(doubt, text); }

 private:
  enum class Reading { box_head, entry, message };

  static MailProblemKind kind_of(DateDoubt doubt) {
    switch (doubt) {
      case DateDoubt::no_weekday: return MailProblemKind::date_without_weekday;
      case DateDoubt::unknown_month: return MailProblemKind::unknown_month;
      case DateDoubt::unknown_zone: return MailProblemKind::unknown_zone;
      case DateDoubt::unreadable: break;
    }
    return MailProblemKind::unreadable_date;
  }

  void note(MailProblem problem, MailProblemKind kind, int number = 0) {
    problem.kind = kind;
    problem.number = number;
    problems_.push_back(std::move(problem));
  }

  std::vector<MailProblem>& problems_;
  SjisString box_file_;
  MailProblem about_{};
  Reading reading_ = Reading::box_head;
  bool first_line_holds_lf_ = false;
  bool lone_lf_noted_ = false;
  std::size_t lone_lf_at_ = 0;
  std::vector<std::pair<DateDoubt, SjisString>> doubts_;
};

/// Reads the message as the conversion does: its header by the
/// conversion's own reading, then every body line.
void read_message(LineReader& message, ProblemNotes& notes, std::string_view folder_title) {
  message.report_to(&notes);
  HeaderRecord record;
  if (!read_header(message, record, folder_title, notes)) {
    notes.ends_inside_header(message);
    return;
  }
  notes.header_read(record);
  while (!message.at_end()) message.read_text_line_view();
}

}  // namespace

FolderCheck check_folder(LineFiles& files, const Folder& folder, Progress& progress) {
  FolderCheck check;
  ProblemNotes notes(check.problems, mailbox::box_file_path(folder.box_file_name));
  BoxReader box(files, folder);
  notes.reading_box_head();
  box.report_to(&notes);
  if (!box.seek_mail_list()) {
    notes.box_head_ended(box.reader());
  } else {
    while (!box.at_end()) {
      check_stop_signal();
      progress.advance();
      ++check.mails;
      notes.reading_entry();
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
