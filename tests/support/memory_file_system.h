#pragma once
// An in-memory file system for tests: the files of a small AL-Mail directory
// without touching the disk, able to fail a chosen call, or every call of a
// kind, with a chosen error number.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace mail2ren::testing {

/// The calls that can be made to fail. A File's calls count as well as the
/// file system's own.
enum class Call {
  open_for_reading,
  create_exclusively,
  open_for_appending,
  replace,
  remove,
  exists,
  is_regular_file,
  size,
  read,
  write,
  position,
  truncate,
  sync,
  identity,
  close,
};

class MemoryFileSystem final : public FileSystem {
 public:
  MemoryFileSystem();

  /// Names may be given in the dialogue's DOS form or with "/"; ".\" in
  /// front changes nothing. A file's directories are made as needed.
  void write(std::string_view name, std::string_view bytes);
  void add_directory(std::string_view name);
  /// The bytes of a file, or nothing when there is none of that name.
  std::optional<std::string> read(std::string_view name) const;
  bool has(std::string_view name) const;
  /// Every file's name, "/"-separated, in order.
  std::vector<std::string> file_names() const;

  /// Fails the n-th call from now on (1 for the next) with error `number`;
  /// the calls before it and after it work.
  void fail_call(int n, int number);
  /// Fails every call of one kind with error `number`, until cleared.
  void fail_every(Call kind, int number);
  void clear_failures();
  /// A write that would take a file beyond `bytes` writes up to there and
  /// fails with 61, as under a file-size limit or on a full disk.
  void limit_file_size(std::uint64_t bytes) { size_limit_ = bytes; }
  std::uint64_t size_limit() const { return size_limit_; }
  /// How many calls have been made so far.
  int calls() const { return calls_; }

  /// Called before each counted call; raises when it is to fail.
  void enter(Call kind, const SjisString& name);

  std::unique_ptr<File> open_for_reading(const SjisString& name) override;
  std::unique_ptr<File> create_exclusively(const SjisString& name) override;
  std::unique_ptr<File> open_for_appending(const SjisString& name) override;
  void replace(const SjisString& from, const SjisString& to) override;
  void remove(const SjisString& name) override;
  bool exists(const SjisString& name) override;
  /// Every file of the twin is regular; a directory is not.
  bool is_regular_file(const SjisString& name) override;

  struct Node {
    std::string bytes;
    std::uint64_t id = 0;
    std::int64_t modified = 0;
  };

 private:
  static std::string key(std::string_view name);
  static std::string parent(const std::string& key);
  std::shared_ptr<Node> new_node();

  std::map<std::string, std::shared_ptr<Node>> files_;
  std::set<std::string> directories_;
  std::uint64_t next_id_ = 1;
  int calls_ = 0;
  int fail_at_ = 0;
  int fail_number_ = 0;
  std::map<Call, int> fail_every_;
  std::uint64_t size_limit_ = UINT64_MAX;
};

}  // namespace mail2ren::testing
