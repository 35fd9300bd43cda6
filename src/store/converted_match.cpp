#include "store/converted_match.h"

#include <algorithm>

#include "conversion/mail_digest.h"

namespace mail2ren {

ConvertedMatch::ConvertedMatch(const ConvertedMails& converted)
    : converted_(converted), reader_(converted.read()), total_(converted.size()), looks_left_(4 * total_) {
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
  // Past the window's end: what lies between is left out.
  if (window_.empty() && first_ < index) {
    first_ = index;
    reader_.skip_to(index);
  }
}

ConvertedMail ConvertedMatch::take_at(std::size_t index, std::uint64_t name) {
  // The window follows the mail taken, with the reach on either side.
  if (index > reach) let_go_before(index - reach);
  read_up_to(index + 1 + reach);
  for (auto [at, end] = by_name_.equal_range(name); at != end; ++at)
    if (at->second == index) {
      by_name_.erase(at);
      break;
    }
  Waiting& waiting = window_[index - first_];
  waiting.taken = true;
  const ConvertedMail mail = waiting.mail;
  ++taken_;
  // Those taken at the front are of no more use.
  while (!window_.empty() && window_.front().taken) {
    window_.pop_front();
    ++first_;
  }
  return mail;
}

std::optional<std::size_t> ConvertedMatch::ahead_of_reach(std::uint64_t name) {
  const std::size_t from = first_ + window_.size();
  if (from >= total_ || looks_left_ == 0) return std::nullopt;
  ConvertedMails::Reader ahead = converted_.read(from);
  for (std::size_t index = from; index < total_ && looks_left_ > 0; ++index, --looks_left_) {
    const std::optional<ConvertedMail> mail = ahead.next();
    if (!mail) break;
    if (mail->name == name) return index;
  }
  return std::nullopt;
}

std::optional<ConvertedMail> ConvertedMatch::take(std::string_view message_name) {
  const std::uint64_t name = digest_of_name(message_name);
  auto [at, end] = by_name_.equal_range(name);
  std::optional<std::size_t> index;
  if (at == end) {
    // Further ahead, after entries removed since the conversion, or never
    // converted at all.
    index = ahead_of_reach(name);
    if (!index) return std::nullopt;
  } else {
    // A name converted twice stands for its entries in their order.
    index = at->second;
    for (++at; at != end; ++at) index = std::min(*index, at->second);
  }
  return take_at(*index, name);
}

}  // namespace mail2ren
