#include "conversion/converted_mails.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "conversion/mail_digest.h"
#include "text/failure.h"

namespace mail2ren {
namespace {

std::uint32_t name_of(std::string_view message_name) {
  return static_cast<std::uint32_t>(digest_of_name(message_name) >> 32);
}

/// Mails a spill takes in one write: a few writes a folder, and a block
/// small enough that holding it costs nothing.
constexpr std::size_t mails_a_block = 4096;

}  // namespace

ConvertedMails::ConvertedMails(std::unique_ptr<File> spill) : spill_(std::move(spill)) {
  if (spill_) mails_.reserve(mails_a_block);
}

void ConvertedMails::add(std::string_view message_name, const FileIdentity& as_read) {
  const std::uint64_t file = digest_of_file(as_read);
  mails_.push_back({name_of(message_name), static_cast<std::uint32_t>(file), static_cast<std::uint32_t>(file >> 32)});
  if (spill_ && !spill_refused_ && mails_.size() == mails_a_block) spill_block();
}

void ConvertedMails::spill_block() {
  static_assert(std::is_trivially_copyable_v<Mail> && sizeof(Mail) == 12);
  try {
    spill_->write_all(std::string_view(reinterpret_cast<const char*>(mails_.data()), mails_.size() * sizeof(Mail)));
  } catch (const Failure&) {
    // A full disk, say: the mails at hand stay in memory, as do all that
    // follow; a part of the block written stands after the whole ones and
    // is never read.
    spill_refused_ = true;
    return;
  }
  spilled_ += mails_.size();
  mails_.clear();
}

std::vector<ConvertedMails::Mail> ConvertedMails::read_spill() {
  std::vector<Mail> all(spilled_ + mails_.size());
  char* const bytes = reinterpret_cast<char*>(all.data());
  const std::size_t length = spilled_ * sizeof(Mail);
  for (std::size_t at = 0; at < length;) {
    const std::size_t got = spill_->read_at(at, bytes + at, length - at);
    // Nobody else can reach the spill: one that comes back short has lost
    // what this process wrote.
    if (got == 0) raise_failure(error::read_past_end, "");
    at += got;
  }
  std::copy(mails_.begin(), mails_.end(), all.begin() + static_cast<std::ptrdiff_t>(spilled_));
  return all;
}

void ConvertedMails::seal() {
  if (sealed_) return;
  if (spilled_ > 0) {
    mails_ = read_spill();
    spilled_ = 0;
  }
  if (spill_) {
    try {
      spill_->close();
    } catch (const Failure&) {
      // Nothing more is read from it; it goes whatever the close says.
    }
    spill_.reset();
  }
  sealed_ = true;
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
