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
  if (size_ == chunks_.size() * chunk_mails) chunks_.push_back(std::make_unique_for_overwrite<Mail[]>(chunk_mails));
  begin()[static_cast<std::ptrdiff_t>(size_)] = {name_of(message_name), static_cast<std::uint32_t>(file),
                                                 static_cast<std::uint32_t>(file >> 32)};
  ++size_;
}

void ConvertedMails::seal() {
  std::sort(begin(), end(),
            [](const Mail& a, const Mail& b) { return a.name != b.name ? a.name < b.name : a.file() < b.file(); });
  distinct_ = 0;
  const Place mails = begin();
  for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(size_); ++i)
    if (i == 0 || mails[i].name != mails[i - 1].name) ++distinct_;
}

ConvertedMails::Place ConvertedMails::first_of(std::uint32_t name) const {
  auto it = std::lower_bound(begin(), end(), name, [](const Mail& m, std::uint32_t n) { return m.name < n; });
  return it != end() && it->name == name ? it : end();
}

bool ConvertedMails::contains(std::string_view message_name) const {
  return first_of(name_of(message_name)) != end();
}

bool ConvertedMails::unchanged(std::string_view message_name, const FileIdentity& now) const {
  const std::uint32_t name = name_of(message_name);
  const std::uint64_t file = digest_of_file(now);
  // A mail listed twice was converted twice, perhaps from two states of its
  // file: either state is in the card file.
  for (auto it = first_of(name); it != end() && it->name == name; ++it)
    if (it->file() == file) return true;
  return false;
}

std::optional<std::size_t> ConvertedMails::place_of(std::string_view message_name) const {
  auto it = first_of(name_of(message_name));
  if (it == end()) return std::nullopt;
  return static_cast<std::size_t>(it - begin());
}

}  // namespace mail2ren
