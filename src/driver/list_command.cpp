// mail2ren list: the folder table, for a person or a script.

#include <optional>
#include <string>

#include "driver/purge_notes.h"
#include "driver/commands.h"
#include "driver/failure_report.h"
#include "store/box_reader.h"
#include "store/folder_purge.h"

namespace mail2ren {

int run_list(CommandContext& context) {
  constexpr Words header = {
      "\x94\xD4\x8D\x86\t\x96\xBC\x91O\t.box \x83t\x83@\x83\x43\x83\x8B\t\x83\x81\x81[\x83\x8B",  // 番号	名前	.box ファイル	メール
      "number\ttitle\tbox file\tmails"};
  context.output.result_line(header.in(context.output.language()));
  int status = 0;
  for (int number : context.chosen) {
    const Folder& folder = context.folders[number];
    if (folder.unreadable) {
      // Its number stays the dialogue's; the cause goes to standard error.
      context.output.result_line(std::to_string(number) + "\t\t" + caret_notation(folder.box_file_name) + "\t-");
      context.output.error_line("mail2ren: list: " + folder_label(number, folder.title, folder.box_file_name) + ": " +
                                failure_cause(*folder.unreadable, context.files, context.output.language()));
      status = 1;
      continue;
    }
    const int mails = count_listed_mails(context.files, folder);
    context.output.result_line(std::to_string(number) + "\t" + caret_notation(folder.title) + "\t" +
                               caret_notation(folder.box_file_name) + "\t" + std::to_string(mails));
    if (std::optional<SjisString> note = stopped_purge_note(context.files, folder, context.output.language())) context.output.error_line(*note);
  }
  return status;
}

}  // namespace mail2ren
