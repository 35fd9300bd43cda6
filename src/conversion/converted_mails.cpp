#include "conversion/converted_mails.h"

#include <algorithm>

namespace mail2ren {
namespace {

/// Spreads every bit of `h` over the whole result.
std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBull;
  return h ^ (h >> 31);
}

std::uint32_t digest_of_name(std::string_view name) {
  // FNV-1a over the bytes and the length, then mixed.
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
  return static_cast<std::uint32_t>(mix(h ^ name.size()) >> 32);
}

std::uint64_t digest_of_file(const FileIdentity& id) {
  std::uint64_t h = mix(id.device + 0x9E3779B97F4A7C15ull);
  h = mix(h ^ id.file);
  h = mix(h ^ id.size);
  return mix(h ^ static_cast<std::uint64_t>(id.modified));
}

}  // namespace

void ConvertedMails::clear() {
  mails_.clear();
  distinct_ = 0;
}

void ConvertedMails::add(std::string_view message_name, const FileIdentity& as_read) {
  const std::uint64_t file = digest_of_file(as_read);
  mails_.push_back({digest_of_name(message_name), static_cast<std::uint32_t>(file), static_cast<std::uint32_t>(file >> 32)});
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
  return first_of(digest_of_name(message_name)) != mails_.end();
}

bool ConvertedMails::unchanged(std::string_view message_name, const FileIdentity& now) const {
  const std::uint32_t name = digest_of_name(message_name);
  const std::uint64_t file = digest_of_file(now);
  // A mail listed twice was converted twice, perhaps from two states of its
  // file: either state is in the card file.
  for (auto it = first_of(name); it != mails_.end() && it->name == name; ++it)
    if (it->file() == file) return true;
  return false;
}

std::optional<std::size_t> ConvertedMails::place_of(std::string_view message_name) const {
  auto it = first_of(digest_of_name(message_name));
  if (it == mails_.end()) return std::nullopt;
  return static_cast<std::size_t>(it - mails_.begin());
}

}  // namespace mail2ren
