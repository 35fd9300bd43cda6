#pragma once
// The digests that decide which mails a purge may delete, in one place: the
// converted set and the purge's look at what a box file lists must agree on
// them, or a mail could count as converted in one and unlisted in the other.

#include <cstdint>
#include <string_view>

#include "platform/file_system.h"

namespace mail2ren {

/// Bytes as a number, to tell whether two readings hold the same: other
/// bytes give the same one about once in 2^64.
std::uint64_t digest_of_bytes(std::string_view bytes);

/// digest_of_bytes() of bytes that come a piece at a time: a file is
/// compared with an earlier reading of it without holding either.
class BytesDigest {
 public:
  void add(std::string_view piece) {
    for (const unsigned char c : piece) state_ = (state_ ^ c) * 1099511628211ull;
    size_ += piece.size();
  }
  std::uint64_t size() const { return size_; }
  /// The digest of every piece added so far.
  std::uint64_t value() const;

 private:
  std::uint64_t state_ = 14695981039346656037ull;
  std::uint64_t size_ = 0;
};

/// A message name as a number: the same name always gives the same digest,
/// two names the same one about once in 2^64.
std::uint64_t digest_of_name(std::string_view message_name);

/// What a line part that is no entry lists, told apart from every message
/// name: never equal to digest_of_name() of the same bytes.
std::uint64_t digest_of_other_text(std::string_view text);

/// A message file as it stood: every part of its identity that tells it
/// from another file or from itself changed.
std::uint64_t digest_of_file(const FileIdentity& id);

}  // namespace mail2ren
