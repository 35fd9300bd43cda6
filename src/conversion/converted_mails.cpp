#include "conversion/converted_mails.h"

#include <algorithm>
#include <type_traits>

#include "conversion/mail_digest.h"
#include "text/failure.h"

namespace mail2ren {
namespace {

/// Mails a spill takes in one write, and gives back in one read: a few
/// calls a folder, and a block small enough that holding it costs nothing.
constexpr std::size_t mails_a_block = 4096;

static_assert(std::is_trivially_copyable_v<ConvertedMail> && sizeof(ConvertedMail) == 16);

/// Reads `count` mails from the spill's mail `first` on into `to`.
void read_spilled(File& spill, std::size_t first, std::size_t count, std::vector<ConvertedMail>& to) {
  to.resize(count);
  char* const bytes = reinterpret_cast<char*>(to.data());
  const std::size_t length = count * sizeof(ConvertedMail);
  const std::uint64_t offset = static_cast<std::uint64_t>(first) * sizeof(ConvertedMail);
  for (std::size_t at = 0; at < length;) {
    const std::size_t got = spill.read_at(offset + at, bytes + at, length - at);
    // Nobody else can reach the spill: one that comes back short has lost
    // what this process wrote.
    if (got == 0) raise_failure(error::read_past_end, "");
    at += got;
  }
}

}  // namespace

ConvertedMails::ConvertedMails(std::unique_ptr<File> spill) : spill_(std::move(spill)) {
  if (spill_) mails_.reserve(mails_a_block);
}

void ConvertedMails::add(std::string_view message_name, const FileIdentity& as_read) {
  mails_.push_back({digest_of_name(message_name), digest_of_file(as_read)});
  if (spill_ && !spill_refused_ && mails_.size() == mails_a_block) spill_block();
}

void ConvertedMails::spill_block() {
  try {
    spill_->write_all(
        std::string_view(reinterpret_cast<const char*>(mails_.data()), mails_.size() * sizeof(ConvertedMail)));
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

void ConvertedMails::seal() {
  if (spill_ && spilled_ > 0 && spill_->size() < static_cast<std::uint64_t>(spilled_) * sizeof(ConvertedMail))
    raise_failure(error::read_past_end, "");
  // Nothing more is added: the mails at hand stop waiting for a block.
  mails_.shrink_to_fit();
}

std::optional<ConvertedMail> ConvertedMails::Reader::next() {
  if (in_block_ == block_.size()) {
    if (read_ >= mails_.size()) return std::nullopt;
    in_block_ = 0;
    if (read_ < mails_.spilled_) {
      read_spilled(*mails_.spill_, read_, std::min(mails_a_block, mails_.spilled_ - read_), block_);
    } else {
      const std::size_t first = read_ - mails_.spilled_;
      const std::size_t count = std::min(mails_a_block, mails_.mails_.size() - first);
      block_.assign(mails_.mails_.begin() + static_cast<std::ptrdiff_t>(first),
                    mails_.mails_.begin() + static_cast<std::ptrdiff_t>(first + count));
    }
  }
  ++read_;
  return block_[in_block_++];
}

}  // namespace mail2ren
