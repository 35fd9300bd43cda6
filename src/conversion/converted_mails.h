#pragma once
// The mails that one pass converted, so that a purge deletes exactly those
// mails, and each only while its message file is still the very file that
// was converted: no mail that arrived after the conversion, no file that was
// changed or put in its place since. Kept compact: one folder may list a
// hundred thousand mails, so each is a 32-bit digest of its name and a
// 64-bit digest of its file's identity, twelve bytes. The name's digest only
// finds the candidates; a mail counts as converted and unchanged only when
// its file's digest matches too, which another file's never does in practice.
// The mails lie in chunks of a fixed size that never move once made, so
// that the store grows by one chunk at a time instead of by copying itself
// into twice its room.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace mail2ren {

class ConvertedMails {
 public:
  /// A mail converted from its message file, which was `as_read` when the
  /// conversion opened it.
  void add(std::string_view message_name, const FileIdentity& as_read);
  /// Call once after the last add(), before the questions below.
  void seal();
  /// True for every name converted; for another name only when its digest
  /// is a converted one's (about one name in four thousand million).
  bool contains(std::string_view message_name) const;
  /// True when `now` is a file converted under that name, as it was then.
  bool unchanged(std::string_view message_name, const FileIdentity& now) const;
  /// A place that stands for a converted name, from 0 to size() - 1, the
  /// same for every mail of that name (and of a name with the same digest);
  /// nothing for a name contains() does not know.
  std::optional<std::size_t> place_of(std::string_view message_name) const;
  /// How many places there are.
  std::size_t distinct_names() const { return distinct_; }
  std::size_t size() const { return size_; }

 private:
  struct Mail {
    std::uint32_t name;
    std::uint32_t file_low;   // the file's digest in two halves, so that a
    std::uint32_t file_high;  // mail takes twelve bytes, not sixteen
    std::uint64_t file() const { return (static_cast<std::uint64_t>(file_high) << 32) | file_low; }
  };
  /// 48 KiB a chunk: small beside the memory a folder's conversion needs
  /// anyway, large enough that the list of chunks stays a few words.
  static constexpr std::size_t chunk_shift = 12;
  static constexpr std::size_t chunk_mails = std::size_t{1} << chunk_shift;

  /// The mails in the order of their places, over the chunks, for sorting
  /// and searching them as one sequence.
  class Place {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using iterator_concept = std::random_access_iterator_tag;
    using value_type = Mail;
    using difference_type = std::ptrdiff_t;
    using pointer = Mail*;
    using reference = Mail&;

    Place() = default;
    Place(const std::unique_ptr<Mail[]>* chunks, difference_type at) : chunks_(chunks), at_(at) {}
    Mail& operator*() const {
      const auto i = static_cast<std::size_t>(at_);
      return chunks_[i >> chunk_shift][i & (chunk_mails - 1)];
    }
    Mail* operator->() const { return &**this; }
    Mail& operator[](difference_type n) const { return *(*this + n); }
    Place& operator++() { ++at_; return *this; }
    Place operator++(int) { Place was = *this; ++at_; return was; }
    Place& operator--() { --at_; return *this; }
    Place operator--(int) { Place was = *this; --at_; return was; }
    Place& operator+=(difference_type n) { at_ += n; return *this; }
    Place& operator-=(difference_type n) { at_ -= n; return *this; }
    friend Place operator+(Place p, difference_type n) { return p += n; }
    friend Place operator+(difference_type n, Place p) { return p += n; }
    friend Place operator-(Place p, difference_type n) { return p -= n; }
    friend difference_type operator-(const Place& a, const Place& b) { return a.at_ - b.at_; }
    friend bool operator==(const Place& a, const Place& b) { return a.at_ == b.at_; }
    friend auto operator<=>(const Place& a, const Place& b) { return a.at_ <=> b.at_; }

   private:
    const std::unique_ptr<Mail[]>* chunks_ = nullptr;
    difference_type at_ = 0;
  };
  Place begin() const { return Place(chunks_.data(), 0); }
  Place end() const { return Place(chunks_.data(), static_cast<std::ptrdiff_t>(size_)); }
  Place first_of(std::uint32_t name) const;

  std::vector<std::unique_ptr<Mail[]>> chunks_;  // the mails sorted by name once sealed
  std::size_t size_ = 0;
  std::size_t distinct_ = 0;
};

}  // namespace mail2ren
