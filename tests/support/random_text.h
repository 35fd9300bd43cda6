#pragma once
// Random texts for tests that feed a parser whatever bytes come.

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace mail2ren::testing {

/// `length` random bytes: one in `any_byte_one_in` may be any byte, the others
/// are drawn from `steering`, the bytes that steer the code under test, so that
/// the text reaches its branches more often than noise would.
inline std::string steered_text(std::mt19937& engine, std::size_t length, std::string_view steering,
                                std::uint32_t any_byte_one_in) {
  std::string out;
  out.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint32_t pick = engine();
    if (pick % any_byte_one_in == 0) {
      out += static_cast<char>((pick >> 8) & 0xFF);
    } else {
      out += steering[(pick >> 8) % steering.size()];
    }
  }
  return out;
}

}  // namespace mail2ren::testing
