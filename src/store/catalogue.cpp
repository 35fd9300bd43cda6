#include "store/catalogue.h"

#include "store/mailbox.h"
#include "text/failure.h"

namespace mail2ren {
namespace {

constexpr std::string_view profile_folder_key = "UserBox";
constexpr std::string_view title_key = "Title=";
constexpr std::string_view untitled = "\x96\xBC\x8F\xCC\x96\xA2\x90\xDD\x92\xE8";  // 名称未設定

/// The text after the first "=", or the whole line without one.
SjisString after_first_equals(std::string_view line) {
  std::size_t p = line.find('=');
  return SjisString(p == std::string_view::npos ? line : line.substr(p + 1));
}

}  // namespace

FolderTable build_folder_table(LineFiles& files, UnreadableBoxFile unreadable) {
  std::vector<Folder> folders(1, Folder{SjisString(mailbox::default_box), {}});

  LineReader profile = files.open_for_reading(mailbox::profile_path());
  while (!profile.at_end()) {
    SjisString line = profile.read_text_line();
    // Any line whose first seven bytes are the key counts, whatever follows.
    if (!line.starts_with(profile_folder_key)) continue;
    try {
      // The table has room for 50 folders; a 51st has no entry.
      if (static_cast<int>(folders.size()) > FolderTable::most_folders) raise_failure(error::out_of_range, line);
      SjisString box = after_first_equals(line);
      // A name with a directory part would read files outside the mailbox.
      if (!mailbox::is_bare_file_name(box)) raise_failure(error::bad_file_name, box);
      folders.push_back(Folder{std::move(box), {}});
    } catch (Failure& failure) {
      failure.locate(profile.name(), profile.lines_read());
      throw;
    }
  }
  profile.close();

  for (Folder& folder : folders) {
    try {
      LineReader box = files.open_for_reading(mailbox::box_file_path(folder.box_file_name));
      box.read_text_line();
      SjisString line = box.read_text_line();
      box.close();
      folder.title = line.starts_with(title_key) ? after_first_equals(line) : SjisString(untitled);
    } catch (const Failure& failure) {
      if (unreadable == UnreadableBoxFile::stop) throw;
      folder.unreadable = failure;
    }
  }
  return FolderTable(std::move(folders));
}

bool lines_end_in_lf(LineFiles& files, const SjisString& name) {
  try {
    LineReader reader = files.open_for_reading(name);
    if (reader.at_end_exactly()) return false;
    return reader.read_text_line_view().find('\n') != std::string_view::npos;
  } catch (const Failure&) {
    return false;
  }
}

}  // namespace mail2ren
