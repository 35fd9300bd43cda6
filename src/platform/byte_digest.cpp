#include "platform/byte_digest.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

// Where the compiler can build a function for AVX2 alone, a processor that
// has it takes a stripe in two vector steps; elsewhere the same sums are
// taken word by word.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define MAIL2REN_AVX2_DIGEST 1
#include <immintrin.h>
#endif

namespace mail2ren {

namespace {

constexpr std::size_t lanes = ByteDigest::lanes;
constexpr std::size_t per_round = ByteDigest::stripes_per_round;

/// Keys from a fixed sequence (SplitMix64): stripe n of a round takes
/// words n to n + 7 for its lanes, so that stripes that trade places
/// within a round change the digest; the scramble after it takes the last
/// eight.
constexpr std::size_t stripe_keys = per_round + lanes - 1;
constexpr auto keys = [] {
  std::array<std::uint64_t, stripe_keys + lanes> k{};
  std::uint64_t x = 0x6D61696C3272656Eull;
  for (std::uint64_t& key : k) {
    x += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = x;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    key = z ^ (z >> 31);
  }
  return k;
}();
constexpr const std::uint64_t* scramble_keys = keys.data() + stripe_keys;
constexpr std::uint64_t scramble_factor = 0x9E3779B1u;

std::uint64_t little_endian_word(const unsigned char* p) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  } else {
    std::uint64_t w = 0;
    for (int i = 7; i >= 0; --i) w = (w << 8) | p[i];
    return w;
  }
}

std::uint64_t keyed_product(std::uint64_t word, std::uint64_t key) {
  const std::uint64_t keyed = word ^ key;
  return (keyed & 0xFFFFFFFFu) * (keyed >> 32);
}

/// Each sum takes the product of the two halves of its word and key, and
/// its neighbour's word itself: a half that the key turns to 0 loses no
/// byte.
void take_stripe(std::uint64_t* sums, const unsigned char* p, std::size_t n) {
  for (std::size_t i = 0; i < lanes; i += 2) {
    const std::uint64_t even = little_endian_word(p + 8 * i);
    const std::uint64_t odd = little_endian_word(p + 8 * i + 8);
    sums[i] += keyed_product(even, keys[n + i]) + odd;
    sums[i + 1] += keyed_product(odd, keys[n + i + 1]) + even;
  }
}

/// Spreads the sums' high bits down before the next round adds to them.
void scramble(std::uint64_t* sums) {
  for (std::size_t i = 0; i < lanes; ++i) {
    std::uint64_t s = sums[i];
    s ^= s >> 47;
    s ^= scramble_keys[i];
    sums[i] = s * scramble_factor;
  }
}

void take_stripes_word_by_word(std::uint64_t* sums, std::size_t& in_round, const unsigned char* p,
                               std::size_t count) {
  // In locals over the stretch: the sums and the count are of one type, so
  // every sum stored could be the count to the compiler.
  std::uint64_t s[lanes];
  std::copy_n(sums, lanes, s);
  std::size_t n = in_round;
  for (; count > 0; --count, p += ByteDigest::stripe) {
    take_stripe(s, p, n);
    if (++n == per_round) {
      scramble(s);
      n = 0;
    }
  }
  std::copy_n(s, lanes, sums);
  in_round = n;
}

#if defined(MAIL2REN_AVX2_DIGEST)
/// take_stripe for four lanes.
__attribute__((target("avx2"))) inline __m256i take_avx2(__m256i sum, __m256i word, __m256i key) {
  const __m256i keyed = _mm256_xor_si256(word, key);
  const __m256i product = _mm256_mul_epu32(keyed, _mm256_srli_epi64(keyed, 32));
  // Each word goes to its neighbour's sum: the two of a pair trade places.
  const __m256i neighbour = _mm256_shuffle_epi32(word, _MM_SHUFFLE(1, 0, 3, 2));
  return _mm256_add_epi64(sum, _mm256_add_epi64(product, neighbour));
}

/// scramble for four lanes; the product by the 32-bit factor in two halves.
__attribute__((target("avx2"))) inline __m256i scrambled_avx2(__m256i sum, const std::uint64_t* key) {
  sum = _mm256_xor_si256(sum, _mm256_srli_epi64(sum, 47));
  sum = _mm256_xor_si256(sum, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(key)));
  const __m256i factor = _mm256_set1_epi64x(static_cast<long long>(scramble_factor));
  const __m256i low_product = _mm256_mul_epu32(sum, factor);
  const __m256i high_product = _mm256_mul_epu32(_mm256_srli_epi64(sum, 32), factor);
  return _mm256_add_epi64(low_product, _mm256_slli_epi64(high_product, 32));
}

/// take_stripes_word_by_word, the sums of lanes 0 to 3 and 4 to 7 each in
/// one register.
__attribute__((target("avx2"))) void take_stripes_avx2(std::uint64_t* sums, std::size_t& in_round,
                                                       const unsigned char* p, std::size_t count) {
  __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums));
  __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + 4));
  // The round's place in a local over the stretch, stored back once, as the
  // word-by-word way keeps it: not a store through the reference a stripe.
  std::size_t n = in_round;
  for (; count > 0; --count, p += ByteDigest::stripe) {
    const std::uint64_t* key = keys.data() + n;
    low = take_avx2(low, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(key)));
    high = take_avx2(high, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)),
                     _mm256_loadu_si256(reinterpret_cast<const __m256i*>(key + 4)));
    if (++n == per_round) {
      low = scrambled_avx2(low, scramble_keys);
      high = scrambled_avx2(high, scramble_keys + 4);
      n = 0;
    }
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums), low);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + 4), high);
  in_round = n;
}

bool vector_steps_wanted = __builtin_cpu_supports("avx2");
#else
bool vector_steps_wanted = false;
#endif

std::uint64_t step(std::uint64_t h, std::uint64_t w) { return std::rotl((h ^ w) * 0x9E3779B97F4A7C15ull, 29); }

}  // namespace

bool ByteDigest::vector_steps() { return vector_steps_wanted; }

void ByteDigest::use_vector_steps(bool use) {
#if defined(MAIL2REN_AVX2_DIGEST)
  vector_steps_wanted = use && __builtin_cpu_supports("avx2");
#else
  (void)use;
#endif
}

void ByteDigest::take_stripes(const unsigned char* p, std::size_t count) {
  stripes_ += count;
#if defined(MAIL2REN_AVX2_DIGEST)
  if (vector_steps_wanted) return take_stripes_avx2(sums_, in_round_, p, count);
#endif
  take_stripes_word_by_word(sums_, in_round_, p, count);
}

void ByteDigest::add(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* end = p + bytes.size();
  // The bytes of a piece's end wait for the next piece to fill their stripe.
  if (carried_ != 0) {
    const std::size_t taken = std::min<std::size_t>(stripe - carried_, bytes.size());
    std::copy_n(p, taken, carry_ + carried_);
    carried_ += taken;
    p += taken;
    if (carried_ < stripe) return;
    take_stripes(carry_, 1);
    carried_ = 0;
  }
  const auto whole = static_cast<std::size_t>(end - p) / stripe;
  if (whole > 0) take_stripes(p, whole);
  p += whole * stripe;
  carried_ = static_cast<std::size_t>(end - p);
  std::copy(p, end, carry_);
}

std::uint64_t ByteDigest::value() const {
  std::uint64_t h = step(0xCBF29CE484222325ull, start_);
  for (std::uint64_t sum : sums_) h = step(h, sum);
  unsigned char last[stripe] = {};
  std::copy_n(carry_, carried_, last);
  for (std::size_t at = 0; at < carried_; at += 8) h = step(h, little_endian_word(last + at));
  h = step(h, stripes_);
  h ^= static_cast<std::uint64_t>(carried_) << 57;
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 33);
}

}  // namespace mail2ren
