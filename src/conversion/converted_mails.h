#pragma once
// The message names that one pass converted, so that a purge deletes exactly
// those mails and no mail that arrived after the conversion. Kept compact:
// one folder may list a hundred thousand mails.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mail2ren {

class ConvertedMails {
 public:
  void clear();
  void add(std::string_view message_name);
  /// Call once after the last add(), before contains().
  void seal();
  bool contains(std::string_view message_name) const;
  std::size_t size() const { return offsets_.size(); }

 private:
  std::string_view name(std::uint32_t index) const;

  std::string names_;                   // every name followed by a NUL, which no line holds
  std::vector<std::uint32_t> offsets_;  // start of each name, sorted by name once sealed
};

}  // namespace mail2ren
