#include "driver/card_file.h"

#include "platform/file_system.h"
#include "text/failure.h"

namespace mail2ren {
namespace {

constexpr std::string_view base_directory = ".\\";
constexpr std::string_view extension = ".ren";

}  // namespace

SjisString kept_card_file_name(std::string_view name, int n) {
  const std::string number = "." + std::to_string(n);
  if (name.ends_with(extension))
    return SjisString(name.substr(0, name.size() - extension.size())) + number + SjisString(extension);
  return SjisString(name) + number;
}

SjisString target_name_for(std::string_view typed) {
  SjisString name = name_has_directory_part(typed) ? SjisString(typed) : SjisString(base_directory) + SjisString(typed);
  return name + SjisString(extension);
}

SjisString card_file_name_for(std::string_view given) {
  if (!given.ends_with(extension)) return target_name_for(given);
  return name_has_directory_part(given) ? SjisString(given) : SjisString(base_directory) + SjisString(given);
}

SjisString keep_existing_card_file(LineFiles& files, const SjisString& name) {
  // A directory or a device of that name is no card file; creating the new
  // file then fails and says so.
  if (!files.file_system().is_regular_file(name)) return {};
  constexpr int most_kept = 9999;
  for (int n = 1;; ++n) {
    const SjisString kept = kept_card_file_name(name, n);
    try {
      files.rename_without_replacing(name, kept);
      return kept;
    } catch (const Failure& failure) {
      if (failure.number() != error::file_exists || n == most_kept) throw;
    }
  }
}

CardFile open_card_file(LineFiles& files, const SjisString& name, CardFileOpening how) {
  switch (how) {
    case CardFileOpening::append: {
      // The file may have gone since it was last written; appending makes it anew.
      const bool created = !files.file_exists(name);
      return CardFile{CardWriter(files.open_for_appending(name)), created, {}};
    }
    case CardFileOpening::continue_created:
      return CardFile{CardWriter(files.open_for_appending(name)), true, {}};
    case CardFileOpening::create:
      break;
  }
  try {
    return CardFile{CardWriter(files.open_for_writing(name)), true, {}};
  } catch (const Failure& failure) {
    // Without a file of that name in the way, the creation's own failure
    // is the one to report.
    if (failure.number() == error::bad_file_name || !files.file_exists(name)) throw;
  }
  // The file exists: it holds cards whose mails may be purged already, so
  // it is kept under another name and a new one is made.
  SjisString kept = keep_existing_card_file(files, name);
  return CardFile{CardWriter(files.open_for_writing(name)), true, std::move(kept)};
}

void close_durably(LineFiles& files, CardFile& card) {
  LineWriter& cards = card.cards.file();
  cards.flush_to_disk();
  FileSystem& fs = files.file_system();
  // Its name too, whoever made the file: an earlier pass or run may have
  // made it without syncing its directory.
  fs.sync_directory_of(cards.name());
  // What the disk holds, not what this pass believes it wrote, while the
  // file is still this program's alone to write.
  fs.read_back(cards.name(), cards.written());
  card.cards.close();
}

}  // namespace mail2ren
