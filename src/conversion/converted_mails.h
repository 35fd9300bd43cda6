#pragma once
// The mails that one pass converted, so that a purge deletes exactly those
// mails, and each only while its message file is still the very file that
// was converted: no mail that arrived after the conversion, no file that was
// changed or put in its place since. Each is a 64-bit digest of its name and
// one of its file's identity, sixteen bytes, in the order converted, which
// is the order the box file listed them in.
//
// Nothing of a folder's mails needs to be at hand at once: with a spill file
// they go there a block at a time as the conversion goes, and a purge reads
// them back a block at a time, in order, beside its reading of the box file.
// A conversion and a purge of a million mails take no more memory than of a
// thousand.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace mail2ren {

/// One converted mail.
struct ConvertedMail {
  std::uint64_t name;  ///< digest_of_name() of its message name
  std::uint64_t file;  ///< digest_of_file() of its message file as it was converted
};

class ConvertedMails {
 public:
  /// Every mail held in memory.
  ConvertedMails() = default;
  /// The mails written to `spill` (an empty file of this process alone,
  /// read and written) a block at a time. When the spill refuses a block, it
  /// takes no more and the rest stays in memory.
  explicit ConvertedMails(std::unique_ptr<File> spill);
  ConvertedMails(ConvertedMails&&) = default;
  ConvertedMails& operator=(ConvertedMails&&) = default;

  /// A mail converted from its message file, which was `as_read` when the
  /// conversion opened it.
  void add(std::string_view message_name, const FileIdentity& as_read);
  /// Call after the last add(); a second call changes nothing. What is
  /// spilled is checked to be all there, or it is a failure with the
  /// system's error number, before anything relies on it.
  void seal();
  /// How many were added.
  std::size_t size() const { return spilled_ + mails_.size(); }

  /// The mails in the order they were added, a block at a time. A spill
  /// that comes back short is a failure, never a shorter list.
  class Reader {
   public:
    /// From the mail numbered `first` (0 for the first added) on.
    explicit Reader(const ConvertedMails& mails, std::size_t first = 0) : mails_(mails), read_(first) {}
    /// The next mail; nothing after the last.
    std::optional<ConvertedMail> next();
    /// Goes on from the mail numbered `index`, leaving out those before it.
    void skip_to(std::size_t index) {
      read_ = index;
      block_.clear();
      in_block_ = 0;
    }

   private:
    const ConvertedMails& mails_;
    std::vector<ConvertedMail> block_;
    std::size_t in_block_ = 0;
    std::size_t read_ = 0;  ///< mails handed out
  };
  Reader read(std::size_t first = 0) const { return Reader(*this, first); }

 private:
  void spill_block();

  std::vector<ConvertedMail> mails_;  // those not spilled, after those that are
  std::unique_ptr<File> spill_;
  std::size_t spilled_ = 0;  // whole mails in the spill, from its start
  bool spill_refused_ = false;
};

}  // namespace mail2ren
