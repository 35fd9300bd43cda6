#pragma once
// What an open reader and writer share, for the line files' own sources
// only: the file, its name, and the opener's set of open names that counts
// it while it is open.

#include <cstddef>
#include <memory>
#include <set>

#include "platform/file_system.h"
#include "text/bytes.h"

namespace mail2ren::lines {

/// Files are read and written in blocks of this size at most.
inline constexpr std::size_t block_size = 64 * 1024;

struct OpenLineFile {
  OpenLineFile(std::multiset<SjisString>& names, SjisString n, std::unique_ptr<File> f)
      : owner(&names), name(std::move(n)), native(std::move(f)) {
    owner->insert(name);
  }
  OpenLineFile(const OpenLineFile&) = delete;
  OpenLineFile& operator=(const OpenLineFile&) = delete;
  ~OpenLineFile() { forget(); }

  /// The name is no longer counted as open.
  void forget() {
    if (owner == nullptr) return;
    owner->erase(owner->find(name));
    owner = nullptr;
  }

  std::multiset<SjisString>* owner;
  SjisString name;
  std::unique_ptr<File> native;
};

}  // namespace mail2ren::lines
