#include "platform/file_system.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "platform/byte_digest.h"
#include "platform/stop_signals.h"
#include "text/failure.h"

namespace mail2ren {

unsigned calls_at_once_as_set(const char* setting, unsigned usual) {
  if (setting == nullptr || *setting == '\0' || std::strlen(setting) > 2) return usual;
  unsigned n = 0;
  for (const char* c = setting; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return usual;
    n = n * 10 + static_cast<unsigned>(*c - '0');
  }
  return n >= 1 && n <= 64 ? n : usual;
}

Removal FileSystem::remove_if_same(const SjisString& name, const FileIdentity& looked) {
  if (!identity(name).same_as(looked)) return {};
  remove(name);
  return {true, nullptr};
}

namespace {

/// How long a second writer of a card file waits for the first to let go.
constexpr std::chrono::milliseconds writer_patience{2000};
constexpr std::chrono::milliseconds writer_step{10};
constexpr std::size_t read_back_block = 1 << 16;

/// A card file's opening that notes what it writes, for the read-back.
/// Every write goes to the file's end, so the bytes follow one another
/// from the first write's position on.
class AppendedFile final : public File {
 public:
  explicit AppendedFile(std::unique_ptr<File> file) : file_(std::move(file)) {}

  std::uint64_t size() override { return file_->size(); }
  std::size_t read_some(char* buffer, std::size_t n) override { return file_->read_some(buffer, n); }
  void write_all(std::string_view bytes) override {
    if (bytes.empty()) return;
    if (!digest_) {
      start_ = file_->position();
      digest_.emplace(start_);
    }
    try {
      file_->write_all(bytes);
    } catch (...) {
      // Some of the bytes may be in the file: none is known any more.
      cut_ = true;
      throw;
    }
    digest_->add(bytes);
    length_ += bytes.size();
  }
  std::uint64_t position() override { return file_->position(); }
  void truncate(std::uint64_t size) override {
    if (digest_) cut_ = true;
    file_->truncate(size);
  }
  void sync() override { file_->sync(); }
  FileIdentity identity() override { return file_->identity(); }
  void close() override { file_->close(); }
  std::size_t read_at(std::uint64_t offset, char* buffer, std::size_t n) override {
    return file_->read_at(offset, buffer, n);
  }
  LockTry try_lock() override { return file_->try_lock(); }
  void take_owner_and_mode(const FileIdentity& model) override { file_->take_owner_and_mode(model); }
  bool deny_writes() override { return file_->deny_writes(); }
  OpenElsewhere open_elsewhere() override { return file_->open_elsewhere(); }
  void drop_cached() override { file_->drop_cached(); }
  WrittenBytes written() const override {
    if (!digest_) return WrittenBytes{0, 0, ByteDigest(0).value(), cut_};
    return WrittenBytes{start_, length_, digest_->value(), cut_};
  }

 private:
  std::unique_ptr<File> file_;
  std::uint64_t start_ = 0;
  std::uint64_t length_ = 0;
  std::optional<ByteDigest> digest_;
  bool cut_ = false;
};

/// True when `file` holds its lock now, or no lock is to be had.
bool locked(File& file) { return file.try_lock() != LockTry::held_elsewhere; }

/// True while `name` still leads to `file`: a lock taken on a file that
/// another program has meanwhile renamed away is no lock of the name.
bool still_named(FileSystem& fs, const SjisString& name, File& file) {
  try {
    return fs.identity(name).same_file(file.identity());
  } catch (const Failure& failure) {
    if (failure.number() != error::file_not_found) throw;
    return false;
  }
}

}  // namespace

std::unique_ptr<File> FileSystem::open_for_appending(const SjisString& name) {
  const Clock::time_point give_up = now() + writer_patience;
  for (;;) {
    if (std::unique_ptr<File> file = open_appending(name)) {
      if (locked(*file) && still_named(*this, name, *file)) return std::make_unique<AppendedFile>(std::move(file));
      file->close();
    }
    check_stop_signal();
    if (now() >= give_up) raise_failure(error::access_denied, another_writer_detail(name));
    sleep_until(now() + writer_step);
  }
}

std::unique_ptr<File> FileSystem::create_exclusively(const SjisString& name) {
  std::unique_ptr<File> file = create_new_file(name);
  // Made right now, so it is this program's; another may have opened it
  // for appending in the moment since, and is let finish.
  const Clock::time_point give_up = now() + writer_patience;
  for (;;) {
    LockTry lock;
    try {
      lock = file->try_lock();
    } catch (const Failure&) {
      // The empty file made a moment ago is not left in the way.
      file.reset();
      try {
        remove(name);
      } catch (const Failure&) {
      }
      throw;
    }
    if (lock != LockTry::held_elsewhere) return std::make_unique<AppendedFile>(std::move(file));
    check_stop_signal();
    if (now() >= give_up) raise_failure(error::access_denied, another_writer_detail(name));
    sleep_until(now() + writer_step);
  }
}

void FileSystem::read_back(const SjisString& name, const WrittenBytes& written) {
  if (written.cut) raise_failure(error::access_denied, cards_not_kept_detail(name));
  if (written.length == 0) return;  // nothing written, nothing to lose
  ByteDigest digest(written.start);
  std::uint64_t at = written.start;
  const std::uint64_t end = written.start + written.length;
  try {
    std::unique_ptr<File> file = open_for_reading(name);
    file->drop_cached();
    std::string block(read_back_block, '\0');
    while (at < end) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), end - at));
      const std::size_t got = file->read_at(at, block.data(), want);
      if (got == 0) break;  // shortened
      digest.add(std::string_view(block.data(), got));
      at += got;
    }
  } catch (const Failure&) {
    raise_failure(error::access_denied, cards_not_kept_detail(name));
  }
  if (at != end || digest.value() != written.digest) raise_failure(error::access_denied, cards_not_kept_detail(name));
}

}  // namespace mail2ren
