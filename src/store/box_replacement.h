#pragma once
// A box file's replacement while a purge writes it: removed again on every
// way out until it has taken the box file's place.

#include <memory>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "text/bytes.h"

namespace mail2ren {

class BoxReplacement {
 public:
  BoxReplacement(FileSystem& fs, SjisString name);
  BoxReplacement(const BoxReplacement&) = delete;
  BoxReplacement& operator=(const BoxReplacement&) = delete;
  ~BoxReplacement();

  File& file() { return *file_; }
  /// Appends a line of a plan's content (or one of the lines before the
  /// mail list), gathered into large writes.
  void write_line(std::string_view line);
  /// What was written is on the disk when this returns.
  void sync();
  /// The last line written: bytes carried over into the new box file later
  /// may go on with it.
  const std::string& last_line() const { return last_line_; }
  /// Puts it, synced, in the place of the box file `old`, named `to`; the
  /// file is the box file's from then on. Nothing when another file stood
  /// at `to` by then, which stays.
  std::unique_ptr<File> install(File& old, const SjisString& to);

 private:
  void flush();

  FileSystem& fs_;
  SjisString name_;
  std::unique_ptr<File> file_;
  std::string pending_;
  std::string last_line_;
};

}  // namespace mail2ren
