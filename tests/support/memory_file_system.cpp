#include "support/memory_file_system.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "text/failure.h"

namespace mail2ren::testing {
namespace {

class MemoryFile final : public File {
 public:
  MemoryFile(MemoryFileSystem& fs, std::shared_ptr<MemoryFileSystem::Node> node, SjisString name,
             std::uint64_t position, bool appending, std::int64_t& clock)
      : fs_(fs), node_(std::move(node)), name_(std::move(name)), position_(position), appending_(appending),
        clock_(clock) {
    ++node_->open_files;
  }
  ~MemoryFile() override { let_go(); }

  std::uint64_t size() override {
    fs_.enter(Call::size, name_);
    return node_->bytes.size();
  }

  std::size_t read_some(char* buffer, std::size_t n) override {
    fs_.enter(Call::read, name_);
    const std::size_t got = copy_out(position_, buffer, n);
    position_ += got;
    return got;
  }

  std::optional<std::size_t> read_some_held(char* buffer, std::size_t n) override {
    if (fs_.bytes_in_memory) return read_some(buffer, n);
    fs_.enter(Call::read, name_);
    return std::nullopt;
  }

  void start_reading() override { fs_.reading_started.push_back(name_); }

  std::size_t read_at(std::uint64_t offset, char* buffer, std::size_t n) override {
    fs_.enter(Call::read_at, name_);
    return copy_out(offset, buffer, n);
  }

  /// A final 26 at `at` is cut off right before the first write.
  void cut_before_first_write(std::uint64_t at) { cut_ = at; }
  const std::shared_ptr<MemoryFileSystem::Node>& node() const { return node_; }

  void write_all(std::string_view bytes) override {
    fs_.enter(Call::write, name_);
    if (cut_ && !bytes.empty()) {
      if (node_->bytes.size() == *cut_ + 1 && node_->bytes.back() == 26) node_->bytes.resize(*cut_);
      cut_.reset();
    }
    if (appending_) position_ = node_->bytes.size();
    // Under a size limit a write goes as far as the limit and fails there.
    const std::uint64_t limit = fs_.size_limit();
    const bool cut = position_ + bytes.size() > limit;
    if (cut) bytes = bytes.substr(0, position_ < limit ? static_cast<std::size_t>(limit - position_) : 0);
    if (node_->bytes.size() < position_ + bytes.size()) node_->bytes.resize(position_ + bytes.size());
    node_->bytes.replace(position_, bytes.size(), bytes);
    position_ += bytes.size();
    node_->modified = node_->changed = ++clock_;
    node_->synced = false;
    if (cut) raise_failure(error::disk_full, name_);
  }

  std::uint64_t position() override {
    fs_.enter(Call::position, name_);
    return position_;
  }

  void truncate(std::uint64_t size) override {
    fs_.enter(Call::truncate, name_);
    cut_.reset();
    node_->bytes.resize(size);
    position_ = size;
    node_->modified = node_->changed = ++clock_;
    node_->synced = false;
  }

  void sync() override {
    fs_.enter(Call::sync, name_);
    node_->synced = true;
    node_->durable = node_->bytes;
  }

  FileIdentity identity() override {
    fs_.enter(Call::identity, name_);
    return identity_of(*node_);
  }

  LockTry try_lock() override {
    fs_.enter(Call::try_lock, name_);
    if (node_->lock_holder != nullptr && node_->lock_holder != this) return LockTry::held_elsewhere;
    node_->lock_holder = this;
    return LockTry::taken;
  }

  void take_owner_and_mode(const FileIdentity& model) override {
    fs_.enter(Call::take_owner_and_mode, name_);
    if ((model.owner != node_->owner || model.group != node_->group) && !fs_.privileged &&
        (model.owner != fs_.user || model.group != fs_.group))
      raise_failure(error::access_denied, name_);
    node_->owner = model.owner;
    node_->group = model.group;
    node_->mode = model.mode;
    node_->changed = ++clock_;
  }

  bool deny_writes() override {
    fs_.enter(Call::deny_writes, name_);
    return true;
  }

  OpenElsewhere open_elsewhere() override {
    fs_.enter(Call::open_elsewhere, name_);
    return node_->open_files > 1 ? OpenElsewhere::yes : OpenElsewhere::no;
  }

  void close() override {
    if (closed_) return;
    let_go();
    fs_.enter(Call::close, name_);
  }

  static FileIdentity identity_of(const MemoryFileSystem::Node& node) {
    FileIdentity id;
    id.device = 1;
    id.file = node.id;
    id.size = node.bytes.size();
    id.modified = node.modified;
    id.changed = node.changed;
    id.links = node.links;
    id.owner = node.owner;
    id.group = node.group;
    id.mode = node.mode;
    return id;
  }

 private:
  std::size_t copy_out(std::uint64_t offset, char* buffer, std::size_t n) const {
    if (offset >= node_->bytes.size()) return 0;
    const std::size_t got = std::min<std::size_t>(n, node_->bytes.size() - offset);
    std::memcpy(buffer, node_->bytes.data() + offset, got);
    return got;
  }

  void let_go() {
    if (closed_) return;
    closed_ = true;
    --node_->open_files;
    if (node_->lock_holder == this) node_->lock_holder = nullptr;
  }

  MemoryFileSystem& fs_;
  std::shared_ptr<MemoryFileSystem::Node> node_;
  SjisString name_;
  std::uint64_t position_;
  bool appending_;
  std::int64_t& clock_;
  bool closed_ = false;
  std::optional<std::uint64_t> cut_;
};

}  // namespace

MemoryFileSystem::MemoryFileSystem() { directories_.insert(""); }

std::string MemoryFileSystem::key(std::string_view name) {
  // A "\" that is the second byte of a double-byte character is not a
  // separator; the tests' names keep to ASCII separators anyway.
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(name[i]);
    if (is_lead_byte(b) && i + 1 < name.size()) {
      out += name[i];
      out += name[++i];
    } else {
      out += b == '\\' ? '/' : name[i];
    }
  }
  while (out.starts_with("./")) out.erase(0, 2);
  return out;
}

std::string MemoryFileSystem::parent(const std::string& key) {
  const std::size_t slash = key.rfind('/');
  return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::new_node() {
  auto node = std::make_shared<Node>();
  node->id = next_id_++;
  node->modified = node->changed = ++clock_;
  node->owner = user;
  node->group = group;
  return node;
}

/// "a/../b" as "b".
std::string without_ups(const std::string& k) {
  std::vector<std::string> parts;
  for (std::size_t p = 0; p <= k.size();) {
    std::size_t slash = std::min(k.find('/', p), k.size());
    std::string part = k.substr(p, slash - p);
    if (part == ".." && !parts.empty() && parts.back() != "..")
      parts.pop_back();
    else if (part != "." && !part.empty())
      parts.push_back(part);
    p = slash + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : "/") + part;
  return out;
}

std::string MemoryFileSystem::resolved(std::string_view name) const {
  std::string k = key(name);
  for (int hops = 0; hops < 40; ++hops) {
    auto link = symlinks_.find(k);
    if (link == symlinks_.end()) return k;
    const std::string& target = link->second;
    k = target.starts_with('/') || parent(k).empty() ? key(target) : key(parent(k) + "/" + target);
    k = without_ups(k);
  }
  raise_failure(error::bad_file_name, std::string(name));
}

std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::find(std::string_view name) const {
  auto it = files_.find(resolved(name));
  return it == files_.end() ? nullptr : it->second;
}

void MemoryFileSystem::put(const std::string& k, std::shared_ptr<Node> node) {
  unlink_key(k);
  ++node->links;
  // A new name is a change of the file, as on Linux.
  node->changed = ++clock_;
  files_[k] = std::move(node);
}

void MemoryFileSystem::unlink_key(const std::string& k) {
  auto it = files_.find(k);
  if (it == files_.end()) return;
  --it->second->links;
  it->second->changed = ++clock_;
  files_.erase(it);
}

void MemoryFileSystem::add_directory(std::string_view name) {
  for (std::string k = key(name); !k.empty(); k = parent(k)) directories_.insert(k);
}

void MemoryFileSystem::write(std::string_view name, std::string_view bytes) {
  const std::string k = key(name);
  add_directory(parent(k));
  auto node = new_node();
  node->bytes = std::string(bytes);
  node->durable = node->bytes;
  put(k, node);
  durable_names_[k] = std::move(node);
}

void MemoryFileSystem::rewrite(std::string_view name, std::string_view bytes) {
  std::shared_ptr<Node> node = find(name);
  if (!node) return write(name, bytes);
  node->bytes = std::string(bytes);
  node->durable = node->bytes;
  node->modified = node->changed = ++clock_;
  node->synced = false;
}

void MemoryFileSystem::rewrite_keeping_times(std::string_view name, std::string_view bytes) {
  std::shared_ptr<Node> node = find(name);
  node->bytes = std::string(bytes);
  node->durable = node->bytes;
  node->changed = ++clock_;
  node->synced = false;
}

void MemoryFileSystem::append(std::string_view name, std::string_view bytes) {
  std::shared_ptr<Node> node = find(name);
  if (!node) return write(name, bytes);
  node->bytes += bytes;
  node->durable = node->bytes;
  node->modified = node->changed = ++clock_;
  node->synced = false;
}

void MemoryFileSystem::link(std::string_view existing, std::string_view name) {
  std::shared_ptr<Node> node = find(existing);
  if (node) {
    put(key(name), node);
    durable_names_[key(name)] = node;
  }
}

void MemoryFileSystem::symlink(std::string_view name, std::string_view target) {
  symlinks_[key(name)] = std::string(target);
}

void MemoryFileSystem::save_over(std::string_view name, std::string_view bytes) {
  symlinks_.erase(key(name));
  write(name, bytes);
}

std::unique_ptr<MemoryFileSystem> MemoryFileSystem::after_power_cut(const std::set<std::string>& names_lost_in,
                                                                    bool data_lost) const {
  auto cut = std::make_unique<MemoryFileSystem>();
  cut->directories_ = directories_;
  cut->symlinks_ = symlinks_;
  cut->next_id_ = next_id_;
  cut->clock_ = clock_;
  std::map<const Node*, std::shared_ptr<Node>> copies;  // a file of two names stays one
  auto copy = [&](const std::shared_ptr<Node>& node) {
    std::shared_ptr<Node>& c = copies[node.get()];
    if (!c) {
      c = std::make_shared<Node>(*node);
      if (data_lost) c->bytes = node->durable;
      c->links = 0;
      c->open_files = 0;
      c->lock_holder = nullptr;
      c->synced = true;
    }
    return c;
  };
  auto put_copy = [&](const std::string& k, const std::shared_ptr<Node>& node) {
    std::shared_ptr<Node> c = copy(node);
    ++c->links;
    cut->files_[k] = c;
    cut->durable_names_[k] = c;
  };
  for (const auto& [k, node] : files_)
    if (!names_lost_in.contains(parent(k))) put_copy(k, node);
  for (const auto& [k, node] : durable_names_)
    if (names_lost_in.contains(parent(k))) put_copy(k, node);
  return cut;
}

void MemoryFileSystem::add_special(std::string_view name, NodeKind kind) {
  write(name, "");
  find(name)->kind = kind;
}

void MemoryFileSystem::set_owner(std::string_view name, std::uint32_t owner, std::uint32_t group_id,
                                 std::uint32_t mode) {
  std::shared_ptr<Node> node = find(name);
  node->owner = owner;
  node->group = group_id;
  node->mode = mode;
}

void MemoryFileSystem::refuse_new_files_in(std::string_view directory) { refusing_directories_.insert(key(directory)); }

std::optional<std::string> MemoryFileSystem::read(std::string_view name) const {
  std::shared_ptr<Node> node = find(name);
  if (!node) return std::nullopt;
  return node->bytes;
}

bool MemoryFileSystem::has(std::string_view name) const { return find(name) != nullptr; }

FileIdentity MemoryFileSystem::identity_of(std::string_view name) const {
  std::shared_ptr<Node> node = find(name);
  return node ? MemoryFile::identity_of(*node) : FileIdentity{};
}

std::vector<std::string> MemoryFileSystem::file_names() const {
  std::vector<std::string> names;
  for (const auto& [name, node] : files_) names.push_back(name);
  return names;
}

bool MemoryFileSystem::synced(std::string_view name) const {
  std::shared_ptr<Node> node = find(name);
  return node && node->synced;
}

void MemoryFileSystem::fail_call(int n, int number) {
  fail_at_ = calls_ + n;
  fail_number_ = number;
}

void MemoryFileSystem::fail_every(Call kind, int number) { fail_every_[kind] = number; }

void MemoryFileSystem::clear_failures() {
  fail_at_ = 0;
  fail_every_.clear();
}

void MemoryFileSystem::enter(Call kind, const SjisString& name) {
  ++calls_;
  if (before_call) before_call(kind, name);
  if (calls_ == fail_at_) raise_failure(fail_number_, name);
  auto every = fail_every_.find(kind);
  if (every != fail_every_.end()) raise_failure(every->second, name);
}

std::unique_ptr<File> MemoryFileSystem::open_node(const SjisString& name, const std::shared_ptr<Node>& node,
                                                  std::uint64_t position, bool appending) {
  return std::make_unique<MemoryFile>(*this, node, name, position, appending, clock_);
}

void MemoryFileSystem::sleep_until(Clock::time_point when) {
  // A wait for what another program does: a test acts then, at the next
  // counted call.
  now_ = std::max(now_, when);
}

std::unique_ptr<File> MemoryFileSystem::open_for_reading(const SjisString& name) {
  enter(Call::open_for_reading, name);
  const std::string k = resolved(name);
  auto it = files_.find(k);
  if (it != files_.end()) {
    if (it->second->kind != NodeKind::regular)
      raise_failure(error::access_denied, not_a_regular_file_detail(name));
    return open_node(name, it->second, 0, false);
  }
  if (directories_.contains(k)) raise_failure(error::access_denied, not_a_regular_file_detail(name));
  raise_failure(error::file_not_found, name);
}

std::unique_ptr<File> MemoryFileSystem::create_new(const SjisString& name, bool replacement) {
  const std::string k = resolved(name);
  if (files_.contains(k) || directories_.contains(k)) raise_failure(error::file_exists, name);
  if (!directories_.contains(parent(k))) raise_failure(error::bad_file_name, name);
  if (refusing_directories_.contains(parent(k))) raise_failure(error::access_denied, name);
  auto node = new_node();
  // A replacement is the owner's alone until it is given the old file's mode.
  if (replacement) node->mode = 0600;
  put(k, node);
  return open_node(name, node, 0, replacement);
}

std::unique_ptr<File> MemoryFileSystem::create_new_file(const SjisString& name) {
  enter(Call::create_exclusively, name);
  return create_new(name, false);
}

std::unique_ptr<File> MemoryFileSystem::create_scratch(const SjisString& beside) {
  enter(Call::create_scratch, beside);
  auto node = new_node();
  node->mode = 0600;
  return open_node(beside, node, 0, false);
}

std::unique_ptr<File> MemoryFileSystem::create_replacement(const SjisString& name) {
  enter(Call::create_replacement, name);
  return create_new(name, true);
}

std::unique_ptr<File> MemoryFileSystem::open_as_client(std::string_view name) {
  std::shared_ptr<Node> node = find(name);
  if (!node) raise_failure(error::file_not_found, SjisString(name));
  return open_node(SjisString(name), node, node->bytes.size(), false);
}

std::unique_ptr<File> MemoryFileSystem::open_appending(const SjisString& name) {
  enter(Call::open_for_appending, name);
  const std::string k = resolved(name);
  if (directories_.contains(k)) raise_failure(error::access_denied, not_a_regular_file_detail(name));
  auto it = files_.find(k);
  if (it == files_.end()) {
    if (!directories_.contains(parent(k))) raise_failure(error::bad_file_name, name);
    if (refusing_directories_.contains(parent(k))) raise_failure(error::access_denied, name);
    put(k, new_node());
    it = files_.find(k);
  }
  if (it->second->kind != NodeKind::regular)
    raise_failure(error::access_denied, not_a_regular_file_detail(name));
  std::uint64_t end = it->second->bytes.size();
  // Every write goes to the end; a final end-of-file mark gives way to
  // what is appended.
  const bool mark = end > 0 && it->second->bytes.back() == 26;
  if (mark) --end;
  auto file = std::make_unique<MemoryFile>(*this, it->second, name, end, true, clock_);
  if (mark) file->cut_before_first_write(end);
  return file;
}

bool MemoryFileSystem::replace(File&, const SjisString& from, File& old, const SjisString& to) {
  enter(Call::replace, to);
  const std::string source = resolved(from);
  auto it = files_.find(source);
  if (it == files_.end()) raise_failure(error::file_not_found, from);
  // As an exchange of the two names that looks at what came back: another
  // file at `to` stays, and nothing changes.
  auto* held = dynamic_cast<MemoryFile*>(&old);
  auto at = files_.find(resolved(to));
  if (held != nullptr && (at == files_.end() || at->second != held->node())) return false;
  auto node = it->second;
  unlink_key(source);
  put(resolved(to), std::move(node));
  // As on the disk: the rename is made to last before the call returns.
  sync_directory_of(to);
  return true;
}

void MemoryFileSystem::rename_without_replacing(const SjisString& from, const SjisString& to) {
  enter(Call::rename_without_replacing, to);
  const std::string source = key(from);
  const std::string target = key(to);
  auto it = files_.find(source);
  if (it == files_.end()) raise_failure(error::file_not_found, from);
  if (files_.contains(target) || directories_.contains(target) || symlinks_.contains(target))
    raise_failure(error::file_exists, to);
  if (refusing_directories_.contains(parent(target))) raise_failure(error::access_denied, to);
  auto node = it->second;
  unlink_key(source);
  put(target, std::move(node));
}

void MemoryFileSystem::remove(const SjisString& name) {
  enter(Call::remove, name);
  const std::string k = key(name);
  if (symlinks_.erase(k) > 0) return;
  if (!files_.contains(k)) raise_failure(error::file_not_found, name);
  unlink_key(k);
}

bool MemoryFileSystem::exists(const SjisString& name) {
  enter(Call::exists, name);
  const std::string k = resolved(name);
  return files_.contains(k) || directories_.contains(k);
}

bool MemoryFileSystem::is_regular_file(const SjisString& name) {
  enter(Call::is_regular_file, name);
  return files_.contains(key(name));
}

FileIdentity MemoryFileSystem::identity(const SjisString& name) {
  enter(Call::look_up, name);
  std::shared_ptr<Node> node = find(name);
  if (!node) raise_failure(error::file_not_found, name);
  return MemoryFile::identity_of(*node);
}

SjisString MemoryFileSystem::linked_file(const SjisString& name) {
  enter(Call::linked_file, name);
  if (!symlinks_.contains(key(name))) return name;
  return resolved(name);
}

void MemoryFileSystem::sync_directory_of(const SjisString& name) {
  enter(Call::sync_directory, name);
  const std::string directory = parent(resolved(name));
  synced_directories_.push_back(directory);
  std::erase_if(durable_names_, [&](const auto& entry) { return parent(entry.first) == directory; });
  for (const auto& [k, node] : files_)
    if (parent(k) == directory) durable_names_[k] = node;
}

}  // namespace mail2ren::testing
