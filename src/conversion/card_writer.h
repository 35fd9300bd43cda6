#pragma once
// The card-text file that a pass's records go to.

#include <initializer_list>
#include <string_view>

#include "console/line_files.h"
#include "conversion/card_record.h"

namespace mail2ren {

class CardWriter final : public LineSink {
 public:
  /// Takes the card-text file, open for writing or appending.
  explicit CardWriter(LineWriter file) : file_(std::move(file)) {}

  void write_line(std::initializer_list<std::string_view> items) override { file_.write_text_line(items, true); }
  /// The file itself, for body lines copied in runs.
  LineWriter& file() { return file_; }
  const SjisString& name() const { return file_.name(); }
  /// Writes out what is buffered and closes the file.
  void close() { file_.close(); }

 private:
  LineWriter file_;
};

}  // namespace mail2ren
