// mail2ren convert: the dialogue's passes for the named folders, without its
// questions. Each folder is one pass as the dialogue makes it, with the same
// steps in the same order: box file, card file, mail list, conversion,
// files closed, then (with --purge) the purge.

#include <string>

#include "conversion/convert_folder.h"
#include "console/in_place_counter.h"
#include "driver/commands.h"
#include "driver/target_file.h"
#include "store/box_reader.h"
#include "store/folder_purge.h"

namespace mail2ren {
namespace {

constexpr std::string_view mails_to = " \x92\xCA\x82\xF0 ";                                 //  通を
constexpr std::string_view written = " \x82\xC9\x8F\x91\x82\xAB\x82\xDC\x82\xB5\x82\xBD";   //  に書きました
constexpr std::string_view mails_deleted =  //  通を削除しました
    " \x92\xCA\x82\xF0\x8D\xED\x8F\x9C\x82\xB5\x82\xDC\x82\xB5\x82\xBD";
constexpr std::string_view comma = "\x81\x41";  // 、

/// The card file of the pass for the `pass`-th folder (0 first). As in the
/// dialogue, a card file named anew is created (an existing one kept
/// aside) and the passes after it append to it; whether this run made the
/// file tells a purge to sync its directory too.
TargetFile open_card_file(CommandContext& context, const Folder& folder, std::size_t pass) {
  const CommandLine& line = context.line;
  LineFiles& files = context.files;
  if (line.target == CardTarget::append) {
    const SjisString name = card_file_name_for(line.card_file);
    const bool created = !files.file_exists(name);
    return TargetFile{CardWriter(files.open_for_appending(name)), created};
  }
  const SjisString name = card_file_name_for(
      line.target == CardTarget::per_folder ? split_card_file(folder.box_file_name) : line.card_file);
  if (line.target == CardTarget::new_file && pass > 0)
    return TargetFile{CardWriter(files.open_for_appending(name)), true};
  keep_existing_card_file(files, name);
  return TargetFile{CardWriter(files.open_for_writing(name)), true};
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
    TargetFile target = open_card_file(context, folder, pass);
    CardWriter& cards = target.cards;
    const SjisString card_file = shown_file_name(cards.name());
    ConvertedMails converted;
    const bool has_mail = box.seek_mail_list();
    if (has_mail) {
      converted =
          convert_folder(output.error_console(), box, cards, folder.title, output.start_progress(label, total));
    }
    box.close();
    const bool purging = context.line.purge && has_mail;
    // Before a purge deletes any mail, its records are on the disk.
    if (purging)
      close_durably(context.files, target);
    else
      cards.close();

    SjisString summary = label + ": " + std::to_string(converted.size()) + SjisString(mails_to) +
                         caret_notation(card_file) + SjisString(written);
    if (purging) {
      // The purge's count is not shown: the summary says what it did.
      InPlaceCounter deleted(output.silent_console());
      purge_folder(context.files, folder, converted, deleted);
      summary += SjisString(comma) + std::to_string(deleted.value()) + SjisString(mails_deleted);
    }
    output.result_line(summary);
  }
  return 0;
}

}  // namespace mail2ren
