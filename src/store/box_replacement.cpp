/*
 * Lines gather in memory and go to the file once 65536 bytes or more are pending; sync and install
 * write out whatever is left.
 */
#include "store/box_replacement.h"

#include "store/file_reading.h"
#include "text/failure.h"

namespace mail2ren {

BoxReplacement::BoxReplacement(FileSystem& fs, SjisString name)
    : fs_(fs), name_(std::move(name)), file_(fs.create_replacement(name_)) {
  pending_.reserve(block_size);
}

BoxReplacement::~BoxReplacement() {
  if (file_) close_and_remove(fs_, *file_, name_);  // else in the box file's place
}

void BoxReplacement::write_line(std::string_view line) {
  if (line.empty()) return;
  pending_.append(line);
  last_line_.assign(line);
  if (pending_.size() >= block_size) flush();
}

void BoxReplacement::sync() {
  flush();
  file_->sync();
}

std::unique_ptr<File> BoxReplacement::install(File& old, const SjisString& to) {
  flush();
  // When the replace is refused, file_ stays set and the destructor removes the replacement; on
  // success it is moved out, so the destructor touches nothing.
  if (!fs_.replace(*file_, name_, old, to)) return nullptr;
  return std::move(file_);
}

void BoxReplacement::flush() {
  if (pending_.empty()) return;
  file_->write_all(pending_);
  pending_.clear();
}

}  // namespace mail2ren
