#pragma once
// What an open reader and writer share, for the line files' own sources
// only: the file, its name, and the opener's set of open names that counts
// it while it is open.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "text/bytes.h"

namespace mail2ren::lines {

/// Files are read in blocks of this size at most; the writer has blocks of
/// its own, aligned on the file's offsets (lines/line_writer.cpp).
inline constexpr std::size_t block_size = 64 * 1024;

/// A read buffer that a closed reader leaves for the next one, so that the
/// mails of a folder are read into one buffer instead of one each.
/// While files come from the device, a file now and then among those
/// opened ahead is not read ahead, so that its reading can tell when they
/// no longer do: the first after so many files, then after twice as many
/// each time, up to one in ask_again_every. A folder in memory but for a
/// few files (which the system gave up meanwhile) is then asked about
/// again soon, and one read from the device costs few unasked readings.
inline constexpr unsigned first_ask_after = 4;
inline constexpr unsigned ask_again_every = 64;

struct SpareBuffer {
  std::unique_ptr<char[]> bytes;
  std::size_t capacity = 0;
  /// The last reader that asked found bytes that the system had to fetch
  /// from the device: the files read from now on are likely to be so too.
  bool device_read = false;
};

/// The names of the files an opener holds open: a handful at any time, so
/// a short list that keeps its room serves, and opening a mail's file adds
/// nothing to the heap. Each entry views the name of its open file.
class OpenNames {
 public:
  bool contains(std::string_view name) const { return std::find(names_.begin(), names_.end(), name) != names_.end(); }
  void add(const SjisString& name) { names_.push_back(name); }
  /// Takes out the entry of that very string: another file open under the
  /// same name keeps its own.
  void remove(const SjisString& name) {
    auto it = std::find_if(names_.begin(), names_.end(), [&](std::string_view n) { return n.data() == name.data(); });
    if (it == names_.end()) return;
    *it = names_.back();
    names_.pop_back();
  }

 private:
  std::vector<std::string_view> names_;
};

struct OpenLineFile {
  OpenLineFile(OpenNames& names, SjisString n, std::unique_ptr<File> f)
      : owner(&names), name(std::move(n)), native(std::move(f)) {
    owner->add(name);
  }
  OpenLineFile(const OpenLineFile&) = delete;
  OpenLineFile& operator=(const OpenLineFile&) = delete;
  ~OpenLineFile() { forget(); }

  /// The name is no longer counted as open.
  void forget() {
    if (owner == nullptr) return;
    owner->remove(name);
    owner = nullptr;
  }

  OpenNames* owner;
  SjisString name;
  std::unique_ptr<File> native;
};

}  // namespace mail2ren::lines
