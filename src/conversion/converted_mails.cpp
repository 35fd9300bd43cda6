#include "conversion/converted_mails.h"

#include <algorithm>

namespace mail2ren {

void ConvertedMails::clear() {
  names_.clear();
  offsets_.clear();
}

void ConvertedMails::add(std::string_view message_name) {
  offsets_.push_back(static_cast<std::uint32_t>(names_.size()));
  names_.append(message_name);
  names_.push_back('\0');
}

std::string_view ConvertedMails::name(std::uint32_t offset) const {
  std::string_view rest(names_);
  rest.remove_prefix(offset);
  return rest.substr(0, rest.find('\0'));
}

void ConvertedMails::seal() {
  std::sort(offsets_.begin(), offsets_.end(),
            [this](std::uint32_t a, std::uint32_t b) { return name(a) < name(b); });
}

bool ConvertedMails::contains(std::string_view message_name) const {
  auto it = std::lower_bound(offsets_.begin(), offsets_.end(), message_name,
                             [this](std::uint32_t a, std::string_view key) { return name(a) < key; });
  return it != offsets_.end() && name(*it) == message_name;
}

}  // namespace mail2ren
