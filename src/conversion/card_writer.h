#pragma once
// The card-text file that a pass's records go to.

#include <initializer_list>
#include <string_view>

#include "lines/line_files.h"
#include "conversion/card_record.h"
#include "text/failure.h"

namespace mail2ren {

/// The card database must never meet half a record, so the file is kept
/// ending with a whole one: a write that fails part-way (a full disk, a
/// file-size limit) cuts the file back to the end of the last whole record
/// before the failure travels on, and so does any other failure inside a
/// record once drop_record() is called.
class CardWriter final : public LineSink {
 public:
  /// Takes the card-text file, open for writing or appending; what it holds
  /// already counts as whole.
  explicit CardWriter(LineWriter file) : file_(std::move(file)) { file_.mark(); }

  void write_line(std::initializer_list<std::string_view> items) override { file_.write_text_line(items, true); }
  /// The record written since the last one is whole.
  void end_record() { file_.mark(); }
  /// On the way out of a failure inside a record: the record's lines are
  /// dropped. Raises nothing, as the failure at hand is the one to report.
  void drop_record() noexcept {
    try {
      file_.cut_back_to_mark();
    } catch (const Failure&) {
      // The file keeps what it holds; nothing more can be done for it here.
    }
  }
  /// The file itself, for body lines copied in runs.
  LineWriter& file() { return file_; }
  const SjisString& name() const { return file_.name(); }
  /// Writes out what is buffered and closes the file.
  void close() { file_.close(); }

 private:
  LineWriter file_;
};

}  // namespace mail2ren
