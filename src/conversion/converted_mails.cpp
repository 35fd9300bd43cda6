#include "conversion/converted_mails.h"

#include <algorithm>

#include "conversion/mail_digest.h"

namespace mail2ren {
namespace {

std::uint32_t name_of(std::string_view message_name) {
  return static_cast<std::uint32_t>(digest_of_name(message_name) >> 32);
}

}  // namespace

void ConvertedMails::add(std::string_view message_name, const FileIdentity& as_read) {
  const std::uint64_t file = digest_of_file(as_read);
  mails_.push_back({name_of(message_name), static_cast<std::uint32_t>(file), static_cast<std::uint32_t>(file >> 32)});
}

void ConvertedMails::seal() {
  std::sort(mails_.begin(), mails_.end(),
            [](const Mail& a, const Mail& b) { return a.name != b.name ? a.name < b.name : a.file() < b.file(); });
  distinct_ = 0;
  for (std::size_t i = 0; i < mails_.size(); ++i)
    if (i == 0 || mails_[i].name != mails_[i - 1].name) ++distinct_;
}

std::vector<ConvertedMails::Mail>::const_iterator ConvertedMails::first_of(std::uint32_t name) const {
  auto it = std::lower_bound(mails_.begin(), mails_.end(), name, [](const Mail& m, std::uint32_t n) { return m.name < n; });
  return it != mails_.end() && it->name == name ? it : mails_.end();
}

bool ConvertedMails::contains(std::string_view message_name) const {
  return first_of(name_of(message_name)) != mails_.end();
}

bool ConvertedMails::unchanged(std::string_view message_name, const FileIdentity& now) const {
  const std::uint32_t name = name_of(message_name);
  const std::uint64_t file = digest_of_file(now);
  // A mail listed twice was converted twice, perhaps from two states of its
  // file: either state is in the card file.
  for (auto it = first_of(name); it != mails_.end() && it->name == name; ++it)
    if (it->file() == file) return true;
  return false;
}

std::optional<std::size_t> ConvertedMails::place_of(std::string_view message_name) const {
  auto it = first_of(name_of(message_name));
  if (it == mails_.end()) return std::nullopt;
  return static_cast<std::size_t>(it - mails_.begin());
}

}  // namespace mail2ren
