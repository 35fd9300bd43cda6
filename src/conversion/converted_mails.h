#pragma once
// The mails that one pass converted, so that a purge deletes exactly those
// mails, and each only while its message file is still the very file that
// was converted: no mail that arrived after the conversion, no file that was
// changed or put in its place since. Kept compact: one folder may list a
// hundred thousand mails, so each is two 64-bit digests, of its name and of
// its file's identity; a mail counts as converted and unchanged only when
// both match, which two different names or files never do in practice.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace mail2ren {

class ConvertedMails {
 public:
  void clear();
  /// A mail converted from its message file, which was `as_read` when the
  /// conversion opened it.
  void add(std::string_view message_name, const FileIdentity& as_read);
  /// Call once after the last add(), before the questions below.
  void seal();
  bool contains(std::string_view message_name) const;
  /// True when `now` is a file converted under that name, as it was then.
  bool unchanged(std::string_view message_name, const FileIdentity& now) const;
  /// A place that stands for a converted name, from 0 to size() - 1, the
  /// same for every mail of that name; nothing for a name not converted.
  std::optional<std::size_t> place_of(std::string_view message_name) const;
  std::size_t distinct_names() const { return distinct_; }
  std::size_t size() const { return mails_.size(); }

 private:
  struct Mail {
    std::uint64_t name;
    std::uint64_t file;
  };
  std::vector<Mail>::const_iterator first_of(std::uint64_t name) const;

  std::vector<Mail> mails_;  // sorted by name once sealed
  std::size_t distinct_ = 0;
};

}  // namespace mail2ren
