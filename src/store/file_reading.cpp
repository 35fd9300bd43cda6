/*
 * Reads files by offset in bounded blocks, and clears away unwanted ones without raising a
 * Failure.
 */
#include "store/file_reading.h"

#include <algorithm>

#include "text/failure.h"

namespace mail2ren {

ReadBytes reading_of(File& file, std::uint64_t from, std::uint64_t most) {
  file.size();
  // Holds `file` by reference, so it must outlive the reader. With `most` 10, two calls for 8
  // bytes give at most 8, then 2.
  return [&file, at = from, left = most](char* to, std::size_t n) mutable {
    const std::size_t got =
        left == 0 ? 0 : file.read_at(at, to, static_cast<std::size_t>(std::min<std::uint64_t>(n, left)));
    at += got;
    left -= got;
    return got;
  };
}

bool file_holds(File& file, const BytesDigest& reading) {
  if (file.size() != reading.size()) return false;
  BytesDigest digest;
  std::string block(block_size, '\0');
  while (const std::size_t got = file.read_at(digest.size(), block.data(), block.size()))
    digest.add(std::string_view(block.data(), got));
  return digest.size() == reading.size() && digest.value() == reading.value();
}

void close_and_remove(FileSystem& fs, File& file, const SjisString& name) noexcept {
  try {
    file.close();
  } catch (const Failure&) {
  }
  // A separate try, so that a close that fails still lets the removal run.
  try {
    fs.remove(name);
  } catch (const Failure&) {
  }
}

}  // namespace mail2ren
