#pragma once
// Reading a file a block at a time, and comparing what it holds with an
// earlier reading by their digests, so that neither is held whole; and
// letting go of a file of the purge's own that is not wanted after all.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "conversion/mail_digest.h"
#include "platform/file_system.h"
#include "store/box_file.h"

namespace mail2ren {

/// How much of a file is read, or gathered for a write, at once.
inline constexpr std::size_t block_size = 1 << 16;

/// The bytes of `file` from `from` on, and no more than `most` of them.
/// A reading begins with a look at the file's size, which tells a file
/// that has shrunk since it was last read (and lets a test put a file in
/// another state between two readings).
ReadBytes reading_of(File& file, std::uint64_t from = 0,
                     std::uint64_t most = std::numeric_limits<std::uint64_t>::max());

/// True when the file holds exactly the bytes of `reading`, whose digest
/// that is.
bool file_holds(File& file, const BytesDigest& reading);

/// Closes `file` and removes it under `name`, whatever either says: a file
/// left behind is one the next purge of the folder knows to remove.
void close_and_remove(FileSystem& fs, File& file, const SjisString& name) noexcept;

/// The digest of the first `size` bytes that pass; those beyond are handed
/// back.
class Prefix {
 public:
  explicit Prefix(std::uint64_t size) : size_(size) {}
  std::string_view pass(std::string_view bytes) {
    const auto in = static_cast<std::size_t>(std::min<std::uint64_t>(size_ - digest_.size(), bytes.size()));
    digest_.add(bytes.substr(0, in));
    return bytes.substr(in);
  }
  /// True when `size` bytes have passed and their digest is `digest`.
  bool is(std::uint64_t digest) const { return digest_.size() == size_ && digest_.value() == digest; }

 private:
  std::uint64_t size_;
  BytesDigest digest_;
};

}  // namespace mail2ren
