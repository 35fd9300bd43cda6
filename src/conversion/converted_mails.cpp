#include "conversion/converted_mails.h"

#include <algorithm>

namespace mail2ren {

void ConvertedMails::clear() {
  names_.clear();
  index_.clear();
}

void ConvertedMails::add(std::string_view message_name) {
  index_.push_back({static_cast<std::uint32_t>(names_.size()), static_cast<std::uint32_t>(message_name.size())});
  names_.append(message_name);
}

void ConvertedMails::seal() {
  auto by_name = [this](Name a, Name b) { return name(a) < name(b); };
  // AL-Mail lists its mails in the order of their names more often than not.
  if (!std::is_sorted(index_.begin(), index_.end(), by_name)) std::sort(index_.begin(), index_.end(), by_name);
}

bool ConvertedMails::contains(std::string_view message_name) const {
  auto it = std::lower_bound(index_.begin(), index_.end(), message_name,
                             [this](Name a, std::string_view key) { return name(a) < key; });
  return it != index_.end() && name(*it) == message_name;
}

}  // namespace mail2ren
