#include "driver/folder_check.h"

#include "platform/stop_signals.h"
#include "store/box_reader.h"
#include "store/mailbox.h"
#include "text/failure.h"

namespace mail2ren {
namespace {

bool holds_lone_lf(std::string_view line) {
  // A line as read ends at CR, so every LF left in it stands alone.
  return line.find('\n') != std::string_view::npos;
}

/// Reads the message as the conversion does: header lines up to the first
/// empty one, then every body line. Notes the first line with a lone LF.
void read_message(LineReader& message, const MailProblem& about, std::vector<MailProblem>& problems) {
  int line_number = 0;
  bool lone_lf_noted = false;
  auto look_at = [&](std::string_view line) {
    ++line_number;
    if (lone_lf_noted || !holds_lone_lf(line)) return;
    lone_lf_noted = true;
    MailProblem problem = about;
    problem.kind = MailProblemKind::lone_lf_in_message;
    problem.number = line_number;
    problems.push_back(std::move(problem));
  };
  for (;;) {
    std::string_view line;
    try {
      line = message.read_text_line_view();
    } catch (const Failure& failure) {
      if (failure.number() != error::read_past_end) throw;
      MailProblem problem = about;
      problem.kind = MailProblemKind::ends_inside_header;
      problems.push_back(std::move(problem));
      return;
    }
    look_at(line);
    if (line.empty()) break;
  }
  while (!message.at_end()) look_at(message.read_text_line_view());
}

void check_entry(LineFiles& files, std::string_view entry, int box_line, std::vector<MailProblem>& problems) {
  MailProblem about{MailProblemKind::no_equals, box_line, SjisString(entry), {}, 0};
  auto note = [&](MailProblemKind kind, int number = 0) {
    MailProblem problem = about;
    problem.kind = kind;
    problem.number = number;
    problems.push_back(std::move(problem));
  };

  if (holds_lone_lf(entry)) note(MailProblemKind::lone_lf_in_entry);
  mailbox::MailEntry parsed;
  try {
    parsed = mailbox::parse_mail_entry(entry);
  } catch (const Failure& failure) {
    note(failure.number() == error::illegal_argument ? MailProblemKind::no_equals : MailProblemKind::not_a_bare_name);
    return;
  }
  about.file = mailbox::message_file_path(parsed.name);

  // Opening a FIFO would wait for a writer: such a file is only looked at.
  FileSystem& file_system = files.file_system();
  if (!file_system.is_regular_file(about.file) && file_system.exists(about.file)) {
    note(MailProblemKind::not_a_regular_file);
    return;
  }
  try {
    LineReader message = files.open_for_reading(about.file);
    read_message(message, about, problems);
    message.close();
  } catch (const Failure& failure) {
    if (failure.number() == error::file_not_found)
      note(MailProblemKind::missing_file);
    else
      note(MailProblemKind::unreadable_file, failure.number());
  }
}

}  // namespace

FolderCheck check_folder(LineFiles& files, const Folder& folder, Progress& progress) {
  FolderCheck check;
  BoxReader box(files, folder);
  if (box.seek_mail_list()) {
    while (!box.at_end()) {
      check_stop_signal();
      progress.advance();
      ++check.mails;
      const std::string_view entry = box.next_entry_line();
      check_entry(files, entry, box.line_number(), check.problems);
    }
  }
  box.close();
  progress.finish();
  return check;
}

}  // namespace mail2ren
