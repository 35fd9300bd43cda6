#pragma once
// A purge's journal while it is written: removed again on every way out
// until a new box file may have taken the box file's place; from then on it
// stays until the last deletion, for the next purge of the folder to
// finish, and the deletions read their files back from it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/file_system.h"
#include "store/purge_journal.h"
#include "store/purge_plan.h"
#include "text/bytes.h"

namespace mail2ren {

/// What came of noting a plan's message files in the journal.
enum class Noted {
  ended,             ///< all noted, and the end: the replacement may go ahead
  not_as_converted,  ///< one of them is changed or gone: a new plan is wanted
  reading_changed,   ///< the box file no longer starts with the plan's reading
};

class JournalFile {
 public:
  /// Makes the journal `name`, which must not exist, with its first line
  /// on the disk under its name.
  JournalFile(FileSystem& fs, SjisString name);
  JournalFile(const JournalFile&) = delete;
  JournalFile& operator=(const JournalFile&) = delete;
  ~JournalFile();

  /// A new box file is about to be written under `name`.
  void note_temporary(const SjisString& name);

  /// Plans the box file's reading again, handing on to `output`; true when
  /// it is the reading planned.
  using PlanAgain = std::function<bool(const PlanOutput& output)>;
  /// The message files of the plan's reading, read again for them, each
  /// file as it stands now; then the end: from here on the new box file may
  /// take the box file's place. When one of them is not the file converted
  /// any more (or is gone), `looks` learns it, since the plan was made on
  /// the assumption that it was; lines without an end are those of a purge
  /// that replaced nothing.
  Noted note_files_and_end(const PlanAgain& plan_again, MessageFileLooks& looks);

  /// The message files noted right before the end, a round of at most
  /// `most` at a time, in the order of their lines.
  class Files {
   public:
    Files(std::unique_ptr<File> file, std::uint64_t from, std::uint64_t to);
    /// Empty after the last.
    std::vector<JournalEntry> next_round(std::size_t most);

   private:
    std::unique_ptr<File> file_;
    JournalLines lines_;
  };
  Files files() const;
  /// How many message files were noted right before the end.
  std::size_t noted() const { return noted_; }

  /// After the last deletion.
  void remove();

 private:
  void drop() noexcept;
  void write(std::string& lines);
  void append(std::string lines);

  FileSystem& fs_;
  const SjisString name_;
  std::unique_ptr<File> file_;
  std::uint64_t written_ = 0;
  std::uint64_t files_from_ = 0;  ///< where the files noted right before the end begin
  std::uint64_t files_to_ = 0;    ///< and where they end
  std::size_t noted_ = 0;
  bool named_ = false;
  bool ended_ = false;
};

}  // namespace mail2ren
