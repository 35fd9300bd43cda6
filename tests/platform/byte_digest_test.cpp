/*
 * Checks that a digest depends on the bytes, their order, their number and the start value, but
 * not on how the bytes were cut into pieces or which steps computed it. Random bytes from a fixed
 * seed go through digest_in_pieces, and both_ways repeats each check with the vector steps
 * switched off and then on. That switch is shared by all digests, so it is put back afterwards.
 */
#include "platform/byte_digest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace mail2ren {
namespace {

constexpr std::size_t round_bytes = ByteDigest::stripe * ByteDigest::stripes_per_round;

// The fixed seed gives the same bytes on every run, so a failure can be repeated. Each byte keeps
// the low eight bits of one random number.
std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// The cuts are offsets from the beginning, not lengths, and must not descend or pass the end: {1,
// 2, 3, 63} gives pieces of 1, 1, 1 and 60 bytes, then the rest. A repeated cut adds an empty
// piece.
std::uint64_t digest_in_pieces(std::uint64_t start, const std::string& bytes, const std::vector<std::size_t>& cuts) {
  ByteDigest digest(start);
  std::size_t at = 0;
  for (std::size_t cut : cuts) {
    digest.add(std::string_view(bytes).substr(at, cut - at));
    at = cut;
  }
  digest.add(std::string_view(bytes).substr(at));
  return digest.value();
}

std::uint64_t digest_of(std::uint64_t start, const std::string& bytes) { return digest_in_pieces(start, bytes, {}); }

/// Runs `check` with the digest taken word by word, and with its vector
/// steps where the processor has them.
template <typename Check>
void both_ways(Check check) {
  const bool usual = ByteDigest::vector_steps();
  for (bool vector : {false, true}) {
    ByteDigest::use_vector_steps(vector);
    // Asking for vector steps need not turn them on, so the setting is read back. Without this the
    // word by word pass would run twice under a wrong label.
    if (vector && !ByteDigest::vector_steps()) continue;  // not on this processor
    SCOPED_TRACE(vector ? "vector steps" : "word by word");
    check();
  }
  ByteDigest::use_vector_steps(usual);
}

TEST(ByteDigest, IsTheSameForTheSameBytesHoweverCutAndOnEveryProcessor) {
  const std::string bytes = random_bytes(3 * round_bytes + 100, 1);
  const std::vector<std::vector<std::size_t>> cuttings = {
      {},
      {1, 2, 3, 63, 64, 65, 127},
      {ByteDigest::stripe - 1, ByteDigest::stripe + 1, round_bytes - 1, round_bytes, 2 * round_bytes + 7},
      {0, 0, 5, 5, bytes.size()},
  };
  // Kept outside the lambda so that both passes add to it, five values each. Comparing them all
  // with the first then also compares vector steps with word by word.
  std::vector<std::uint64_t> values;
  both_ways([&] {
    for (const auto& cuts : cuttings) values.push_back(digest_in_pieces(7, bytes, cuts));
    // Byte by byte, the carried stripe is filled a byte a piece.
    ByteDigest digest(7);
    for (char c : bytes) digest.add(std::string_view(&c, 1));
    values.push_back(digest.value());
  });
  for (std::uint64_t value : values) EXPECT_EQ(value, values.front());
}

TEST(ByteDigest, ChangesWithAnyByteTheOrderOfStripesTheLengthAndTheStart) {
  both_ways([] {
    const std::string bytes = random_bytes(2 * round_bytes + 40, 2);
    const std::uint64_t original = digest_of(0, bytes);

    std::vector<std::pair<const char*, std::string>> changed;
    // The places cover the first word, the end of the first 64 bytes, the second round and the
    // tail after the last whole round. Bits 0 and 7 are the lowest and highest of a byte.
    for (std::size_t at : {std::size_t{0}, std::size_t{5}, std::size_t{63}, round_bytes + 9, bytes.size() - 1}) {
      for (unsigned bit : {0u, 7u}) {
        std::string b = bytes;
        b[at] = static_cast<char>(b[at] ^ (1 << bit));
        changed.emplace_back("a bit flipped", b);
      }
    }
    // A word turned to the key's value, so that a product loses it.
    std::string zeroed = bytes;
    for (std::size_t i = 0; i < 8; ++i) zeroed[8 + i] = 0;
    changed.emplace_back("a word zeroed", zeroed);
    // Takes two byte offsets and swaps the stripes there in a copy. The stripes must not overlap
    // and must lie wholly inside the bytes.
    const auto traded = [&](std::size_t a, std::size_t b) {
      std::string t = bytes;
      for (std::size_t i = 0; i < ByteDigest::stripe; ++i) std::swap(t[a + i], t[b + i]);
      return t;
    };
    changed.emplace_back("stripes traded in a round", traded(0, 3 * ByteDigest::stripe));
    // Both stripes are the second of their round, so only the round they belong to tells them
    // apart.
    changed.emplace_back("stripes traded across rounds", traded(ByteDigest::stripe, round_bytes + ByteDigest::stripe));
    changed.emplace_back("rounds traded", [&] {
      std::string t = bytes;
      for (std::size_t i = 0; i < round_bytes; ++i) std::swap(t[i], t[round_bytes + i]);
      return t;
    }());
    // Added zeros could pass for padding of a short tail, so these cases need the length to count.
    changed.emplace_back("a zero byte more", bytes + std::string(1, '\0'));
    changed.emplace_back("a stripe of zeros more", bytes + std::string(ByteDigest::stripe, '\0'));
    changed.emplace_back("the last byte less", bytes.substr(0, bytes.size() - 1));

    for (const auto& [what, b] : changed) EXPECT_NE(digest_of(0, b), original) << what;
    EXPECT_NE(digest_of(1, bytes), original) << "another start";
    EXPECT_NE(digest_of(0, ""), digest_of(0, std::string(1, '\0'))) << "nothing and a NUL";
  });
}

}  // namespace
}  // namespace mail2ren
