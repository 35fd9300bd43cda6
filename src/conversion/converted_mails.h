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
  std::size_t size() const { return index_.size(); }

 private:
  struct Name {
    std::uint32_t offset;
    std::uint32_t length;
  };
  std::string_view name(Name n) const { return std::string_view(names_).substr(n.offset, n.length); }

  std::string names_;        // every name, one after another
  std::vector<Name> index_;  // where each name lies, sorted by name once sealed
};

}  // namespace mail2ren
