#pragma once
// Tests write Japanese as UTF-8 literals and compare CP932 bytes.

#include <string>
#include <string_view>

namespace mail2ren::testing {

/// The CP932 bytes of UTF-8 text. Text without a CP932 form is a mistake in
/// the test: it throws, and the test fails with the text in its message.
std::string sjis(std::string_view utf8);

/// UTF-8 text back from CP932 bytes, for readable failure messages; it never
/// fails: bytes that do not convert are passed through (Windows: replaced).
std::string utf8(std::string_view cp932);

}  // namespace mail2ren::testing
