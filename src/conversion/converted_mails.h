#pragma once
// The mails that one pass converted, so that a purge deletes exactly those
// mails, and each only while its message file is still the very file that
// was converted: no mail that arrived after the conversion, no file that was
// changed or put in its place since. Kept compact: one folder may list a
// hundred thousand mails, so each is a 32-bit digest of its name and a
// 64-bit digest of its file's identity, twelve bytes. The name's digest only
// finds the candidates; a mail counts as converted and unchanged only when
// its file's digest matches too, which another file's never does in practice.
//
// While a folder is converted nothing of its mails needs to be at hand: with
// a spill file they go there a block at a time, and only a purge reads them
// back, so that a conversion of a million mails takes no more memory than
// one of a thousand.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace mail2ren {

class ConvertedMails {
 public:
  /// Every mail held in memory.
  ConvertedMails() = default;
  /// The mails written to `spill` (an empty file of this process alone,
  /// read and written) a block at a time, and read back by seal(). When the
  /// spill refuses a block, it takes no more and the rest stays in memory.
  explicit ConvertedMails(std::unique_ptr<File> spill);

  /// A mail converted from its message file, which was `as_read` when the
  /// conversion opened it.
  void add(std::string_view message_name, const FileIdentity& as_read);
  /// Call after the last add(), before the questions below; once sealed, a
  /// second call changes nothing. Reading the spill back may fail, with the
  /// system's error number.
  void seal();
  /// True for every name converted; for another name only when its digest
  /// is a converted one's (about one name in four thousand million).
  bool contains(std::string_view message_name) const;
  /// True when `now` is a file converted under that name, as it was then.
  bool unchanged(std::string_view message_name, const FileIdentity& now) const;
  /// A place that stands for a converted name, from 0 to size() - 1, the
  /// same for every mail of that name (and of a name with the same digest);
  /// nothing for a name contains() does not know.
  std::optional<std::size_t> place_of(std::string_view message_name) const;
  /// How many places there are.
  std::size_t distinct_names() const { return distinct_; }
  /// How many were added.
  std::size_t size() const { return spilled_ + mails_.size(); }

 private:
  struct Mail {
    std::uint32_t name;
    std::uint32_t file_low;   // the file's digest in two halves, so that a
    std::uint32_t file_high;  // mail takes twelve bytes, not sixteen
    std::uint64_t file() const { return (static_cast<std::uint64_t>(file_high) << 32) | file_low; }
  };
  std::vector<Mail>::const_iterator first_of(std::uint32_t name) const;
  void spill_block();
  std::vector<Mail> read_spill();

  std::vector<Mail> mails_;  // those not spilled; all of them, sorted by name, once sealed
  std::unique_ptr<File> spill_;
  std::size_t spilled_ = 0;  // whole mails in the spill, from its start
  bool spill_refused_ = false;
  bool sealed_ = false;
  std::size_t distinct_ = 0;
};

}  // namespace mail2ren
