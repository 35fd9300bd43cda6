#include "store/converted_match.h"

#include "conversion/mail_digest.h"

namespace mail2ren {

ConvertedMatch::ConvertedMatch(const ConvertedMails& converted) : reader_(converted.read()), total_(converted.size()) {
  read_up_to(reach);
}

void ConvertedMatch::read_up_to(std::size_t index) {
  while (first_ + window_.size() < std::min(index, total_)) {
    const std::optional<ConvertedMail> mail = reader_.next();
    if (!mail) break;
    by_name_.emplace(mail->name, first_ + window_.size());
    window_.push_back({*mail});
  }
}

void ConvertedMatch::let_go_before(std::size_t index) {
  while (!window_.empty() && first_ < index) {
    if (!window_.front().taken) {
      auto [at, end] = by_name_.equal_range(window_.front().mail.name);
      for (; at != end; ++at)
        if (at->second == first_) {
          by_name_.erase(at);
          break;
        }
    }
    window_.pop_front();
    ++first_;
  }
}

void ConvertedMatch::take_at(std::size_t index) {
  window_[index - first_].taken = true;
  ++taken_;
  read_up_to(index + 1 + reach);
  if (index > reach) let_go_before(index - reach);
  // Those taken at the front are of no more use.
  while (!window_.empty() && window_.front().taken) {
    window_.pop_front();
    ++first_;
  }
}

std::optional<ConvertedMail> ConvertedMatch::take(std::string_view message_name) {
  const std::uint64_t name = digest_of_name(message_name);
  auto [at, end] = by_name_.equal_range(name);
  if (at == end) return std::nullopt;
  // A name converted twice stands for its entries in their order.
  auto first = at;
  for (++at; at != end; ++at)
    if (at->second < first->second) first = at;
  const std::size_t index = first->second;
  by_name_.erase(first);
  const ConvertedMail mail = window_[index - first_].mail;
  take_at(index);
  return mail;
}

}  // namespace mail2ren
