// mail2ren check: what a conversion of the folders would stumble on, found
// before it starts; the reading is the store's (store/folder_check.h), the
// words are check_problems'.

#include <optional>
#include <string>

#include "driver/purge_notes.h"
#include "driver/check_problems.h"
#include "driver/commands.h"
#include "store/box_reader.h"
#include "store/folder_check.h"
#include "store/folder_purge.h"
#include "store/mailbox.h"
#include "text/display.h"

namespace mail2ren {

int run_check(CommandContext& context) {
  const Language language = context.output.language();
  std::size_t problems = 0;
  // The profile is read whole before any folder: a text-mode copy of it
  // is told once, before the folders.
  const SjisString profile = mailbox::profile_path();
  if (lines_end_in_lf(context.files, profile)) {
    MailProblem problem{MailProblemKind::lf_line_ends, 0, {}, profile, 0, {}, {}};
    context.output.result_line(problem_cause(problem, language));
    ++problems;
  }
  for (int number : context.chosen) {
    const Folder& folder = context.folders[number];
    const SjisString label = folder_label(number, folder.title, folder.box_file_name);
    const int total = context.output.shows_progress() ? count_listed_mails(context.files, folder) : 0;
    const FolderCheck check =
        check_folder(context.files, folder, context.output.start_progress(label, total));
    for (const MailProblem& problem : check.problems) {
      // A problem of the box file itself has no entry.
      if (problem.box_line == 0)
        context.output.result_line(label + ": " + problem_cause(problem, language));
      else
        context.output.result_line(label + ":" + std::to_string(problem.box_line) + ": " +
                                   caret_notation(problem.entry) + ": " + problem_cause(problem, language));
    }
    context.output.result_line(check_summary(label, check.mails, check.problems.size(), language));
    if (std::optional<SjisString> note = stopped_purge_note(context.files, folder, language)) context.output.error_line(*note);
    problems += check.problems.size();
  }
  return problems == 0 ? 0 : 1;
}

}  // namespace mail2ren
