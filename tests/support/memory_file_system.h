#pragma once
// An in-memory file system for tests: the files of a small AL-Mail directory
// without touching the disk, able to fail a chosen call, or every call of a
// kind, with a chosen error number, and to let a test act at a chosen call
// as another program would (a mail client appending, a second copy).

#include <cstdint>
#include <functional>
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
  create_replacement,
  replace,
  rename_without_replacing,
  remove,
  exists,
  is_regular_file,
  look_up,  ///< FileSystem::identity
  linked_file,
  sync_directory,
  size,
  read,
  read_at,
  write,
  position,
  truncate,
  sync,
  identity,
  try_lock,
  take_owner_and_mode,
  deny_writes,
  open_elsewhere,
  close,
  create_scratch,
};

/// What a name may be besides a regular file.
enum class NodeKind { regular, pipe, device };

class MemoryFileSystem final : public FileSystem {
 public:
  MemoryFileSystem();

  // Setting up and looking. Names may be given in the dialogue's DOS form
  // or with "/"; ".\" in front changes nothing. These calls are not counted.

  /// A new file of that name (a new identity); directories are made as needed.
  void write(std::string_view name, std::string_view bytes);
  /// The same file with other bytes, as a program that rewrites it in place.
  void rewrite(std::string_view name, std::string_view bytes);
  /// The same file with other bytes of the same size, its modification
  /// time put back, as a program that covers its tracks would: only the
  /// change time, which no program can set, tells.
  void rewrite_keeping_times(std::string_view name, std::string_view bytes);
  /// Bytes added to the end of the file, as a program that appends.
  void append(std::string_view name, std::string_view bytes);
  void add_directory(std::string_view name);
  /// A second name for an existing file (a hard link).
  void link(std::string_view existing, std::string_view name);
  /// A symbolic link `name` that leads to `target` (a name as the file
  /// system takes it).
  void symlink(std::string_view name, std::string_view target);
  /// A new file put at `name` as a program that saves by renaming a new
  /// file into place: a symbolic link of that name gives way to it.
  void save_over(std::string_view name, std::string_view bytes);
  /// A pipe or a device under that name.
  void add_special(std::string_view name, NodeKind kind);
  /// Owner, group and permissions of a file.
  void set_owner(std::string_view name, std::uint32_t owner, std::uint32_t group, std::uint32_t mode);
  /// New files in that directory are refused with 75, as in one the user
  /// may not write.
  void refuse_new_files_in(std::string_view directory);
  /// The bytes of a file, or nothing when there is none of that name.
  std::optional<std::string> read(std::string_view name) const;
  bool has(std::string_view name) const;
  /// The identity of a file, as the program would see it.
  FileIdentity identity_of(std::string_view name) const;
  /// Every file's name, "/"-separated, in order (links not followed).
  std::vector<std::string> file_names() const;
  /// Whether what was written to a file since it was made or last synced
  /// has been synced.
  bool synced(std::string_view name) const;
  /// What a power cut now would leave: in the directories of
  /// `names_lost_in` ("" for the working directory) the names as they were
  /// when that directory was last synced, elsewhere the names as they stand;
  /// with `data_lost`, every file's bytes as they were when it was last
  /// synced. What the helpers above write counts as on the disk: other
  /// programs see to their own data.
  std::unique_ptr<MemoryFileSystem> after_power_cut(const std::set<std::string>& names_lost_in, bool data_lost) const;
  /// The directories synced so far, in order ("" for the working directory).
  const std::vector<std::string>& synced_directories() const { return synced_directories_; }

  /// False: no file's bytes are held in memory, and every reading of them
  /// waits for the device, as on a machine just started.
  bool bytes_in_memory = true;
  /// The files the system was asked to start reading ahead, in order.
  std::vector<std::string> reading_started;

  /// The user and group the program runs as; a privileged program may give
  /// a file any owner.
  std::uint32_t user = 1000;
  std::uint32_t group = 1000;
  bool privileged = false;

  // Failing calls and acting at them.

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
  /// Called before each counted call with its kind and name, before any
  /// failure is raised: a test acts here as another program would.
  std::function<void(Call, const SjisString&)> before_call;

  /// Called before each counted call; raises when it is to fail.
  void enter(Call kind, const SjisString& name);

  /// The twin's clock stands still but for the waits: sleep_until() moves
  /// it on at once, so that a test of a wait never waits.
  Clock::time_point now() override { return now_; }
  void sleep_until(Clock::time_point when) override;
  /// How long the waits have taken, on the twin's clock.
  Clock::duration waited() const { return now_ - Clock::time_point(); }

  std::unique_ptr<File> open_for_reading(const SjisString& name) override;

  std::unique_ptr<File> create_replacement(const SjisString& name) override;
  bool replace(File& replacement, const SjisString& from, File& old, const SjisString& to) override;
  void rename_without_replacing(const SjisString& from, const SjisString& to) override;
  void remove(const SjisString& name) override;
  bool exists(const SjisString& name) override;
  /// Every file of the twin is regular; a directory is not.
  bool is_regular_file(const SjisString& name) override;
  FileIdentity identity(const SjisString& name) override;
  SjisString linked_file(const SjisString& name) override;
  void sync_directory_of(const SjisString& name) override;
  /// A file under no name: none of the names above reach it, and a power
  /// cut leaves nothing of it.
  std::unique_ptr<File> create_scratch(const SjisString& beside) override;

  /// Another program's opening of an existing file for appending, as a mail
  /// client's: at its end, not counted, and without this program's lock.
  std::unique_ptr<File> open_as_client(std::string_view name);

  struct Node {
    std::string bytes;
    std::uint64_t id = 0;
    std::int64_t modified = 0;
    std::int64_t changed = 0;
    NodeKind kind = NodeKind::regular;
    std::uint64_t links = 0;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::uint32_t mode = 0644;
    bool synced = true;
    std::string durable;  ///< the bytes as of the last sync
    int open_files = 0;
    const void* lock_holder = nullptr;
  };

 protected:
  std::unique_ptr<File> create_new_file(const SjisString& name) override;
  std::unique_ptr<File> open_appending(const SjisString& name) override;

 private:
  static std::string key(std::string_view name);
  static std::string parent(const std::string& key);
  std::shared_ptr<Node> new_node();
  /// The key a name leads to through symbolic links.
  std::string resolved(std::string_view name) const;
  std::shared_ptr<Node> find(std::string_view name) const;
  void put(const std::string& key, std::shared_ptr<Node> node);
  void unlink_key(const std::string& key);
  std::unique_ptr<File> open_node(const SjisString& name, const std::shared_ptr<Node>& node, std::uint64_t position,
                                  bool appending);
  std::unique_ptr<File> create_new(const SjisString& name, bool replacement);

  std::map<std::string, std::shared_ptr<Node>> files_;
  /// The names each directory had when it was last synced.
  std::map<std::string, std::shared_ptr<Node>> durable_names_;
  std::map<std::string, std::string> symlinks_;
  std::set<std::string> directories_;
  std::set<std::string> refusing_directories_;
  std::vector<std::string> synced_directories_;
  std::uint64_t next_id_ = 1;
  std::int64_t clock_ = 1;
  int calls_ = 0;
  int fail_at_ = 0;
  int fail_number_ = 0;
  std::map<Call, int> fail_every_;
  std::uint64_t size_limit_ = UINT64_MAX;
  Clock::time_point now_{};
};

}  // namespace mail2ren::testing
