#include "platform/file_system.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <string>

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

/// A running 64-bit digest of bytes that come in pieces: the same for the
/// same bytes however they are cut. Every byte of every card passes through
/// it as the card file is written, so it takes the bytes 64 at a time, in
/// eight words that eight independent sums take up side by side (each sum
/// waits for its product, so fewer would leave the processor idle); the
/// bytes of a piece's end wait for the next piece to fill their 64.
class ByteDigest {
 public:
  explicit ByteDigest(std::uint64_t start) { lanes_[0] = step(lanes_[0], start); }
  void add(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* end = p + bytes.size();
    while (carried_ != 0 && p != end) {
      carry_[carried_++] = *p++;
      if (carried_ == chunk) {
        take_chunk(carry_);
        carried_ = 0;
      }
    }
    // The sums are kept in locals over the long stretch: the bytes may be
    // any object's to the compiler, so sums in the members would go to
    // memory and back for every chunk.
    std::uint64_t sums[lanes];
    std::copy(lanes_, lanes_ + lanes, sums);
    for (; end - p >= static_cast<std::ptrdiff_t>(chunk); p += chunk)
      for (std::size_t i = 0; i < lanes; ++i) sums[i] = step(sums[i], little_endian_word(p + 8 * i));
    std::copy(sums, sums + lanes, lanes_);
    while (p != end) carry_[carried_++] = *p++;
  }
  std::uint64_t value() const {
    std::uint64_t h = lanes_[0];
    for (std::size_t i = 1; i < lanes; ++i) h = step(h, lanes_[i]);
    unsigned char last[chunk] = {};
    std::copy(carry_, carry_ + carried_, last);
    for (std::size_t at = 0; at < carried_; at += 8) h = step(h, little_endian_word(last + at));
    h ^= static_cast<std::uint64_t>(carried_) << 58;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
  }

 private:
  static constexpr std::size_t lanes = 8;
  static constexpr std::size_t chunk = 8 * lanes;

  static std::uint64_t little_endian_word(const unsigned char* p) {
    std::uint64_t w = 0;
    for (int i = 7; i >= 0; --i) w = (w << 8) | p[i];
    return w;
  }
  // One to one in `h` for every word, so that two texts that part keep
  // their lanes apart; the rotation brings the high bits, where the product
  // gathers them, down to where the next product spreads them again.
  static std::uint64_t step(std::uint64_t h, std::uint64_t w) {
    return std::rotl((h ^ w) * 0x9E3779B97F4A7C15ull, 29);
  }
  void take_chunk(const unsigned char* p) {
    for (std::size_t i = 0; i < lanes; ++i) lanes_[i] = step(lanes_[i], little_endian_word(p + 8 * i));
  }

  std::uint64_t lanes_[lanes] = {14695981039346656037ull, 0x2545F4914F6CDD1Dull, 0x9E3779B97F4A7C15ull,
                                 0xD6E8FEB86659FD93ull,  0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull,
                                 0x27D4EB2F165667C5ull,  0xFF51AFD7ED558CCDull};
  unsigned char carry_[chunk] = {};
  std::size_t carried_ = 0;
};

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
