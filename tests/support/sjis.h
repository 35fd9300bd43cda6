#pragma once
// Tests write Japanese as UTF-8 literals and compare CP932 bytes.

#include <string>
#include <string_view>

namespace mail2ren::testing {

/// The CP932 bytes of UTF-8 text (the test fails loudly when it cannot convert).
std::string sjis(std::string_view utf8);

}  // namespace mail2ren::testing
