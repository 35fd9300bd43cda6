#include <windows.h>

#include <stdexcept>
#include <string>

#include "support/sjis.h"

namespace mail2ren::testing {
namespace {

std::string narrow(const std::wstring& wide, UINT code_page, DWORD flags, BOOL* lossy) {
  const int wide_size = static_cast<int>(wide.size());
  int out_size = WideCharToMultiByte(code_page, flags, wide.data(), wide_size, nullptr, 0, nullptr, lossy);
  if (out_size <= 0) return {};
  std::string out(static_cast<std::size_t>(out_size), '\0');
  WideCharToMultiByte(code_page, flags, wide.data(), wide_size, out.data(), out_size, nullptr, nullptr);
  return out;
}

}  // namespace

std::string sjis(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int in_size = static_cast<int>(utf8.size());
  int wide_size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), in_size, nullptr, 0);
  if (wide_size <= 0) throw std::runtime_error("not UTF-8: " + std::string(utf8));
  std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), in_size, wide.data(), wide_size);

  // WC_NO_BEST_FIT_CHARS with a default-character check makes a character
  // without a CP932 form fail instead of turning into a look-alike.
  BOOL lossy = FALSE;
  std::string out = narrow(wide, 932, WC_NO_BEST_FIT_CHARS, &lossy);
  if (out.empty() || lossy) throw std::runtime_error("not convertible to CP932: " + std::string(utf8));
  return out;
}

std::string utf8(std::string_view cp932) {
  if (cp932.empty()) return {};
  const int in_size = static_cast<int>(cp932.size());
  int wide_size = MultiByteToWideChar(932, 0, cp932.data(), in_size, nullptr, 0);
  if (wide_size <= 0) return std::string(cp932);
  std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
  MultiByteToWideChar(932, 0, cp932.data(), in_size, wide.data(), wide_size);
  return narrow(wide, CP_UTF8, 0, nullptr);
}

}  // namespace mail2ren::testing
