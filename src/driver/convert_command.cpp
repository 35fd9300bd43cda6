// mail2ren convert: the dialogue's passes for the named folders, without its
// questions: each folder is one pass as the dialogue makes it.

#include <string>

#include "driver/card_file.h"
#include "driver/commands.h"
#include "driver/folder_pass.h"
#include "store/box_reader.h"

namespace mail2ren {
namespace {

constexpr std::string_view mails_to = " \x92\xCA\x82\xF0 ";                                 //  通を
constexpr std::string_view written = " \x82\xC9\x8F\x91\x82\xAB\x82\xDC\x82\xB5\x82\xBD";   //  に書きました
constexpr std::string_view mails_deleted =  //  通を削除しました
    " \x92\xCA\x82\xF0\x8D\xED\x8F\x9C\x82\xB5\x82\xDC\x82\xB5\x82\xBD";
constexpr std::string_view comma = "\x81\x41";  // 、

/// The card file of the pass for the `pass`-th folder (0 first). As in the
/// dialogue, a card file named anew is created (an existing one kept
/// aside) and the passes after it append to it.
CardFile open_pass_card_file(CommandContext& context, const Folder& folder, std::size_t pass) {
  const CommandLine& line = context.line;
  if (line.target == CardTarget::append)
    return open_card_file(context.files, card_file_name_for(line.card_file), CardFileOpening::append);
  const SjisString name = card_file_name_for(
      line.target == CardTarget::per_folder ? split_card_file(folder.box_file_name) : line.card_file);
  const bool made_by_an_earlier_pass = line.target == CardTarget::new_file && pass > 0;
  return open_card_file(context.files, name,
                        made_by_an_earlier_pass ? CardFileOpening::continue_created : CardFileOpening::create);
}

}  // namespace

int run_convert(CommandContext& context) {
  CommandOutput& output = context.output;
  for (std::size_t pass = 0; pass < context.chosen.size(); ++pass) {
    const int number = context.chosen[pass];
    const Folder& folder = context.folders[number];
    const SjisString label = folder_label(number, folder.title, folder.box_file_name);

    // The bar's total, read before the box file is opened for the pass.
    const int total = output.shows_progress() ? count_listed_mails(context.files, folder) : 0;
    BoxReader box(context.files, folder);
    CardFile card = open_pass_card_file(context, folder, pass);
    const SjisString card_file = shown_file_name(card.cards.name());
    // The purge's count is not shown: the summary says what it did.
    const PassResult result =
        run_folder_pass(context.files, folder, std::move(box), std::move(card),
                        PassDisplay{output.error_console(), output.start_progress(label, total), output.silent_console()},
                        [&] { return context.line.purge ? PurgeChoice::purge : PurgeChoice::keep; });

    SjisString summary = label + ": " + std::to_string(result.converted) + SjisString(mails_to) +
                         caret_notation(card_file) + SjisString(written);
    if (result.purged) summary += SjisString(comma) + std::to_string(result.deleted) + SjisString(mails_deleted);
    output.result_line(summary);
  }
  return 0;
}

}  // namespace mail2ren
