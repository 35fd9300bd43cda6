#pragma once
// A folder's box file, read for the conversion: up to the "[Mails]" line, then
// entry by entry, each entry giving its mail with the message file open.

#include <array>
#include <exception>
#include <optional>
#include <string>

#include "conversion/mail_list.h"
#include "lines/line_files.h"
#include "store/catalogue.h"
#include "text/failure.h"

namespace mail2ren {

/// Told of each mail that a reading goes past instead of stopping at it, as
/// the conversion would: the entry's line of the box file and its text come
/// with each report.
class MailListReport {
 public:
  virtual ~MailListReport() = default;
  /// The entry cannot be read: `error` is 5 for a line without "=", 55 for
  /// a name with a directory part.
  virtual void bad_entry(int box_line, std::string_view entry, int error) = 0;
  /// The message file is there but is no regular file (a directory, a FIFO,
  /// a device); it is not opened, since a FIFO would wait for a writer.
  virtual void not_a_regular_file(int box_line, std::string_view entry, const SjisString& file) = 0;
  /// The message file cannot be opened, for the reason `failure` gives (63
  /// when there is no such file).
  virtual void unopened(int box_line, std::string_view entry, const SjisString& file, const Failure& failure) = 0;
};

class BoxReader final : public MailList {
 public:
  /// Opens the folder's box file.
  BoxReader(LineFiles& files, const Folder& folder);

  /// Reads up to the "[Mails]" line; false when no entry follows it (no
  /// "[Mails]" line at all, or one that ends the file).
  bool seek_mail_list();

  bool at_end() const override { return ahead_count_ == 0 && !box_failure_ && box_.at_end(); }
  /// The next mail, its message file open. The next few entries are read
  /// meanwhile and their message files opened ahead, so that the system
  /// reads them while this one is converted; what goes wrong with one of
  /// them is raised only in its turn, as if it had been met then.
  ListedMail next_mail() override;
  /// The next mail as next_mail gives it, or nothing when its entry or its
  /// message file is told to `report` instead.
  std::optional<ListedMail> next_mail(MailListReport& report);
  /// Every line of the box file read from now on is looked at for `report`.
  void report_to(LineReport* report) { box_.report_to(report); }
  /// The next mail-list line as it stands, without its mail; the view lasts
  /// until the next read.
  std::string_view next_entry_line() { return last_line_ = box_.read_text_line_view(); }
  /// The mail-list line read last, as it stands; the view lasts until the
  /// next read.
  std::string_view entry_line() const { return last_line_; }
  /// The box file's line number of the line read last (1 for the first);
  /// next_mail reads ahead, and places its failures itself.
  int line_number() const { return static_cast<int>(box_.lines_read()); }

  /// The box file's own reading.
  const LineReader& reader() const { return box_; }

  void close() {
    ahead_count_ = 0;
    for (Ahead& entry : ahead_) entry.opened.file.reset();
    box_.close();
  }

  /// How many entries next_mail reads ahead of the one it gives: enough
  /// device readings at once to hide most of the wait for each, few enough
  /// open files to stay far below any limit.
  static constexpr std::size_t entries_ahead = 8;

 private:
  /// An entry read ahead, as it stood, with its message file opened ahead.
  struct Ahead {
    std::string line;
    int line_number = 0;
    bool marked = false;
    int error = 0;  ///< what the entry's reading found wrong, left to its turn
    SjisString name;
    OpenedAhead opened;
  };
  void read_ahead();

  LineFiles* files_;
  LineReader box_;
  std::string_view last_line_;
  // The entries read ahead, a ring from ahead_first_ on; the room of their
  // strings is kept from entry to entry.
  std::array<Ahead, entries_ahead + 1> ahead_;
  std::size_t ahead_first_ = 0;
  std::size_t ahead_count_ = 0;
  // Whether reads came from the device at the last look: the files opened
  // ahead before the opener learnt so are asked for when it does.
  bool from_device_ = false;
  // The box file's reading failed ahead: raised when its entry's turn comes.
  std::exception_ptr box_failure_;
};

/// The number of mails the folder's box file lists: its lines after
/// "[Mails]", each of which the conversion takes as an entry.
int count_listed_mails(LineFiles& files, const Folder& folder);

}  // namespace mail2ren
