#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mail2ren {

/// A running 64-bit digest of bytes that come in pieces: the same for the
/// same bytes however they are cut, and on every processor. Every byte of
/// every card passes through it twice (as the card file is written and as
/// it is read back), so it takes the bytes 64 at a time in eight sums that
/// need no product of the one before; where the processor offers it, the
/// eight are taken in two vector steps.
///
/// Not a defence against anyone choosing bytes: it tells a card file that
/// the disk kept from one it did not, within one run.
class ByteDigest {
 public:
  /// `start` (the offset of the first byte) is part of the digest.
  explicit ByteDigest(std::uint64_t start) : start_(start) {}
  void add(std::string_view bytes);
  std::uint64_t value() const;

  static constexpr std::size_t stripe = 64;
  static constexpr std::size_t lanes = stripe / 8;
  /// Stripes between two scrambles of the sums, each with its own key.
  static constexpr std::size_t stripes_per_round = 16;

  /// Whether add() takes its vector steps here: the tests take both ways.
  static bool vector_steps();
  static void use_vector_steps(bool use);

 private:
  void take_stripes(const unsigned char* p, std::size_t count);

  std::uint64_t start_;
  std::uint64_t sums_[lanes] = {0x9E3779B185EBCA87ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull,
                                0x85EBCA77C2B2AE63ull, 0x27D4EB2F165667C5ull, 0xD6E8FEB86659FD93ull,
                                0xFF51AFD7ED558CCDull, 0xC4CEB9FE1A85EC53ull};
  // Stripes taken since the last scramble, and in all.
  std::size_t in_round_ = 0;
  std::uint64_t stripes_ = 0;
  unsigned char carry_[stripe] = {};
  std::size_t carried_ = 0;
};

}  // namespace mail2ren
