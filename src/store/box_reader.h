#pragma once
// A folder's box file, read for the conversion: up to the "[Mails]" line, then
// entry by entry, each entry giving its mail with the message file open.

#include "lines/line_files.h"
#include "conversion/mail_list.h"
#include "store/catalogue.h"

namespace mail2ren {

class BoxReader final : public MailList {
 public:
  /// Opens the folder's box file.
  BoxReader(LineFiles& files, const Folder& folder);

  /// Reads up to the "[Mails]" line; false when no entry follows it (no
  /// "[Mails]" line at all, or one that ends the file).
  bool seek_mail_list();

  bool at_end() const override { return box_.at_end(); }
  ListedMail next_mail() override;
  /// The next mail-list line as it stands, without its mail; the view lasts
  /// until the next read.
  std::string_view next_entry_line() { return box_.read_text_line_view(); }
  /// The box file's line number of the line read last (1 for the first).
  int line_number() const { return static_cast<int>(box_.lines_read()); }

  void close() { box_.close(); }

 private:
  LineFiles* files_;
  LineReader box_;
};

/// The number of mails the folder's box file lists: its lines after
/// "[Mails]", each of which the conversion takes as an entry.
int count_listed_mails(LineFiles& files, const Folder& folder);

}  // namespace mail2ren
