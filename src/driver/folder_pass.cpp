#include "driver/folder_pass.h"

#include "console/in_place_counter.h"
#include "conversion/convert_folder.h"
#include "store/folder_purge.h"
#include "store/mailbox.h"
#include "text/failure.h"

namespace mail2ren {
namespace {

/// Where the mails converted wait for a purge; nothing (memory instead)
/// where no such file can be made, which is no reason to stop a conversion.
std::unique_ptr<File> scratch_beside(FileSystem& fs, const SjisString& name) {
  try {
    return fs.create_scratch(name);
  } catch (const Failure&) {
    return nullptr;
  }
}

}  // namespace

PassResult run_folder_pass(LineFiles& files, const Folder& folder, BoxReader box, CardFile card,
                           const PassDisplay& display, const std::function<PurgeChoice(ConvertedMails&)>& ask,
                           const MailFilter& takes) {
  PassResult result;
  result.had_mail = box.seek_mail_list();
  if (!result.had_mail) {
    box.close();
    card.cards.close();
    return result;
  }
  ConvertedMails converted = convert_folder(display.notes, box, card.cards, folder.title, display.progress, takes,
                                            scratch_beside(files.file_system(), mailbox::box_file_path(folder.box_file_name)));
  result.converted = static_cast<int>(converted.size());
  box.close();
  // The records go to the file now; it stays open until the answer, so
  // that a purge can wait for them to reach the disk.
  card.cards.file().write_out();
  if (ask(converted) != PurgeChoice::purge) {
    card.cards.close();
    return result;
  }
  // Before a purge deletes any mail, its records are on the disk.
  close_durably(files, card);
  converted.seal();
  InPlaceCounter deleted(display.purge_count);
  purge_folder(files, folder, converted, deleted);
  result.purged = true;
  result.deleted = deleted.value();
  return result;
}

}  // namespace mail2ren
