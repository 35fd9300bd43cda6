// mail2ren list: the folder table, for a person or a script.

#include <optional>
#include <string>

#include "driver/commands.h"
#include "driver/failure_report.h"
#include "store/box_reader.h"
#include "store/folder_purge.h"

namespace mail2ren {

int run_list(CommandContext& context) {
  context.output.result_line("number\ttitle\tbox file\tmails");
  int status = 0;
  for (int number : context.chosen) {
    const Folder& folder = context.folders[number];
    if (folder.unreadable) {
      // Its number stays the dialogue's; the cause goes to standard error.
      context.output.result_line(std::to_string(number) + "\t\t" + caret_notation(folder.box_file_name) + "\t-");
      context.output.error_line("mail2ren: list: " + folder_label(number, folder.title, folder.box_file_name) + ": " +
                                failure_cause(*folder.unreadable, context.files));
      status = 1;
      continue;
    }
    const int mails = count_listed_mails(context.files, folder);
    context.output.result_line(std::to_string(number) + "\t" + caret_notation(folder.title) + "\t" +
                               caret_notation(folder.box_file_name) + "\t" + std::to_string(mails));
    if (std::optional<SjisString> note = stopped_purge_note(context.files, folder)) context.output.error_line(*note);
  }
  return status;
}

}  // namespace mail2ren
