#pragma once
// The folders of AL-Mail's store, as the profile names them and their box
// files title them.

#include <optional>
#include <vector>

#include "lines/line_files.h"
#include "text/bytes.h"
#include "text/failure.h"

namespace mail2ren {

struct Folder {
  SjisString box_file_name;
  SjisString title;
  /// Why its box file cannot be read, in a table that keeps such a folder;
  /// its title is empty then.
  std::optional<Failure> unreadable = std::nullopt;
};

/// Folders 0 to N (N at most 50); folder 0 is always "default.box".
class FolderTable {
 public:
  static constexpr int most_folders = 50;

  FolderTable() = default;
  explicit FolderTable(std::vector<Folder> folders) : folders_(std::move(folders)) {}

  int highest_number() const { return static_cast<int>(folders_.size()) - 1; }
  const Folder& operator[](int number) const { return folders_.at(static_cast<std::size_t>(number)); }
  const std::vector<Folder>& folders() const { return folders_; }

 private:
  std::vector<Folder> folders_;
};

/// What the table does with a box file that cannot be read for its title.
enum class UnreadableBoxFile {
  stop,  ///< the failure is raised: the store is not usable
  keep,  ///< the folder keeps its number, with the failure noted in it
};

/// Reads the profile's folder list and each box file's title. Raises on any
/// failure of the profile: a missing one, a 51st folder (9), a box file
/// name with a directory part (55); and, unless `unreadable` keeps the
/// folder, of a box file: missing, unreadable, of fewer than two lines.
FolderTable build_folder_table(LineFiles& files, UnreadableBoxFile unreadable = UnreadableBoxFile::stop);

/// True when the file `name` holds lines that end in LF alone where AL-Mail
/// writes CR LF (a copy made in text mode): its first line, read up to the
/// first CR, holds an LF. False when it cannot be read.
bool lines_end_in_lf(LineFiles& files, const SjisString& name);

}  // namespace mail2ren
