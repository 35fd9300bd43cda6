#pragma once
// Which converted mail a box file's entry stands for, found by going
// through the converted mails in their order beside the box file's lines,
// which list them in that order: neither is held whole. A mail client may
// have removed entries since the conversion, added some, or moved a few:
// the converted mails a little ahead of and behind the last one found are
// at hand, so that those are still found; an entry not among them is looked
// for further ahead, past any run of entries removed since. An entry moved
// further back than that counts as not converted, and keeps its line and
// its file.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "conversion/converted_mails.h"

namespace mail2ren {

class ConvertedMatch {
 public:
  /// How far ahead of and behind the last mail found a mail is at hand.
  static constexpr std::size_t reach = 4096;

  explicit ConvertedMatch(const ConvertedMails& converted);
  /// The converted mail that the next entry naming `message_name` stands
  /// for; each converted mail stands for one entry at most.
  std::optional<ConvertedMail> take(std::string_view message_name);
  /// How many converted mails no entry stood for, once every entry is taken.
  std::size_t not_taken() const { return total_ - taken_; }

 private:
  struct Waiting {
    ConvertedMail mail;
    bool taken = false;
  };
  void read_up_to(std::size_t index);
  void let_go_before(std::size_t index);
  ConvertedMail take_at(std::size_t index, std::uint64_t name);
  std::optional<std::size_t> ahead_of_reach(std::uint64_t name);

  const ConvertedMails& converted_;
  ConvertedMails::Reader reader_;
  const std::size_t total_;
  std::deque<Waiting> window_;  // from the mail numbered first_ on
  std::size_t first_ = 0;
  std::unordered_multimap<std::uint64_t, std::size_t> by_name_;  // the mails of the window not taken
  std::size_t taken_ = 0;
  /// How many more converted mails the looks past the reach may go
  /// through: a few times the whole list, so that entries never converted
  /// cost no more than that in all.
  std::size_t looks_left_;
};

}  // namespace mail2ren
