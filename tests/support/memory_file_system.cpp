#include "support/memory_file_system.h"

#include <algorithm>
#include <cstring>

#include "text/failure.h"

namespace mail2ren::testing {
namespace {

class MemoryFile final : public File {
 public:
  MemoryFile(MemoryFileSystem& fs, std::shared_ptr<MemoryFileSystem::Node> node, SjisString name,
             std::uint64_t position)
      : fs_(fs), node_(std::move(node)), name_(std::move(name)), position_(position) {}

  std::uint64_t size() override {
    fs_.enter(Call::size, name_);
    return node_->bytes.size();
  }

  std::size_t read_some(char* buffer, std::size_t n) override {
    fs_.enter(Call::read, name_);
    if (position_ >= node_->bytes.size()) return 0;
    const std::size_t got = std::min<std::size_t>(n, node_->bytes.size() - position_);
    std::memcpy(buffer, node_->bytes.data() + position_, got);
    position_ += got;
    return got;
  }

  void write_all(std::string_view bytes) override {
    fs_.enter(Call::write, name_);
    // Under a size limit a write goes as far as the limit and fails there.
    const std::uint64_t limit = fs_.size_limit();
    const bool cut = position_ + bytes.size() > limit;
    if (cut) bytes = bytes.substr(0, position_ < limit ? static_cast<std::size_t>(limit - position_) : 0);
    if (node_->bytes.size() < position_ + bytes.size()) node_->bytes.resize(position_ + bytes.size());
    node_->bytes.replace(position_, bytes.size(), bytes);
    position_ += bytes.size();
    ++node_->modified;
    if (cut) raise_failure(error::disk_full, name_);
  }

  std::uint64_t position() override {
    fs_.enter(Call::position, name_);
    return position_;
  }

  void truncate(std::uint64_t size) override {
    fs_.enter(Call::truncate, name_);
    node_->bytes.resize(size);
    position_ = size;
    ++node_->modified;
  }

  void sync() override { fs_.enter(Call::sync, name_); }

  FileIdentity identity() override {
    fs_.enter(Call::identity, name_);
    FileIdentity id;
    id.device = 1;
    id.file = node_->id;
    id.size = node_->bytes.size();
    id.modified = node_->modified;
    return id;
  }

  void close() override {
    if (closed_) return;
    closed_ = true;
    fs_.enter(Call::close, name_);
  }

 private:
  MemoryFileSystem& fs_;
  std::shared_ptr<MemoryFileSystem::Node> node_;
  SjisString name_;
  std::uint64_t position_;
  bool closed_ = false;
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
  return node;
}

void MemoryFileSystem::add_directory(std::string_view name) {
  for (std::string k = key(name); !k.empty(); k = parent(k)) directories_.insert(k);
}

void MemoryFileSystem::write(std::string_view name, std::string_view bytes) {
  const std::string k = key(name);
  add_directory(parent(k));
  auto node = new_node();
  node->bytes = std::string(bytes);
  files_[k] = std::move(node);
}

std::optional<std::string> MemoryFileSystem::read(std::string_view name) const {
  auto it = files_.find(key(name));
  if (it == files_.end()) return std::nullopt;
  return it->second->bytes;
}

bool MemoryFileSystem::has(std::string_view name) const { return files_.contains(key(name)); }

std::vector<std::string> MemoryFileSystem::file_names() const {
  std::vector<std::string> names;
  for (const auto& [name, node] : files_) names.push_back(name);
  return names;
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
  if (calls_ == fail_at_) raise_failure(fail_number_, name);
  auto every = fail_every_.find(kind);
  if (every != fail_every_.end()) raise_failure(every->second, name);
}

std::unique_ptr<File> MemoryFileSystem::open_for_reading(const SjisString& name) {
  enter(Call::open_for_reading, name);
  const std::string k = key(name);
  auto it = files_.find(k);
  if (it != files_.end()) return std::make_unique<MemoryFile>(*this, it->second, name, 0);
  if (directories_.contains(k)) raise_failure(error::access_denied, name);
  raise_failure(error::file_not_found, name);
}

std::unique_ptr<File> MemoryFileSystem::create_exclusively(const SjisString& name) {
  enter(Call::create_exclusively, name);
  const std::string k = key(name);
  if (files_.contains(k) || directories_.contains(k)) raise_failure(error::file_exists, name);
  if (!directories_.contains(parent(k))) raise_failure(error::bad_file_name, name);
  auto node = new_node();
  files_[k] = node;
  return std::make_unique<MemoryFile>(*this, node, name, 0);
}

std::unique_ptr<File> MemoryFileSystem::open_for_appending(const SjisString& name) {
  enter(Call::open_for_appending, name);
  const std::string k = key(name);
  if (directories_.contains(k)) raise_failure(error::access_denied, name);
  auto it = files_.find(k);
  if (it == files_.end()) {
    if (!directories_.contains(parent(k))) raise_failure(error::bad_file_name, name);
    it = files_.emplace(k, new_node()).first;
  }
  std::uint64_t end = it->second->bytes.size();
  // A final end-of-file mark is overwritten by what is appended.
  if (end > 0 && it->second->bytes.back() == 26) --end;
  return std::make_unique<MemoryFile>(*this, it->second, name, end);
}

void MemoryFileSystem::replace(const SjisString& from, const SjisString& to) {
  enter(Call::replace, to);
  auto it = files_.find(key(from));
  if (it == files_.end()) raise_failure(error::file_not_found, from);
  auto node = it->second;
  files_.erase(it);
  files_[key(to)] = std::move(node);
}

void MemoryFileSystem::remove(const SjisString& name) {
  enter(Call::remove, name);
  if (files_.erase(key(name)) == 0) raise_failure(error::file_not_found, name);
}

bool MemoryFileSystem::exists(const SjisString& name) {
  enter(Call::exists, name);
  const std::string k = key(name);
  return files_.contains(k) || directories_.contains(k);
}

bool MemoryFileSystem::is_regular_file(const SjisString& name) {
  enter(Call::is_regular_file, name);
  return files_.contains(key(name));
}

}  // namespace mail2ren::testing
