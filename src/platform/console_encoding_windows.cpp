// The console's encoding on Windows. A console gets its text as UTF-16 and
// shows Japanese in every code page; a pipe or a file gets the bytes of the
// encoding that --encoding or MAIL2REN_ENCODING names, CP932 by default (the
// locale of a POSIX system means nothing here).

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/console_encoding.h"

namespace mail2ren {
namespace {

constexpr UINT cp932 = 932;

bool is_console(HANDLE h) {
  DWORD mode = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

bool write_file_whole(HANDLE h, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD n = 0;
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
    if (!WriteFile(h, bytes.data() + done, want, &n, nullptr) || n == 0) return false;
    done += n;
  }
  return true;
}

bool write_console_whole(HANDLE h, std::string_view cp932_text) {
  if (cp932_text.empty()) return true;
  const int size = static_cast<int>(cp932_text.size());
  int wide_size = MultiByteToWideChar(cp932, 0, cp932_text.data(), size, nullptr, 0);
  if (wide_size <= 0) return false;
  std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
  MultiByteToWideChar(cp932, 0, cp932_text.data(), size, wide.data(), wide_size);
  std::size_t done = 0;
  while (done < wide.size()) {
    DWORD n = 0;
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 16 * 1024));
    if (!WriteConsoleW(h, wide.data() + done, want, &n, nullptr) || n == 0) return false;
    done += n;
  }
  return true;
}

/// CP932 text in another encoding's bytes.
std::string recoded(std::string_view cp932_text, ConsoleEncoding encoding) {
  const UINT code_page = encoding == ConsoleEncoding::utf8 ? CP_UTF8 : 20932;
  const int size = static_cast<int>(cp932_text.size());
  const int wide_size = MultiByteToWideChar(cp932, 0, cp932_text.data(), size, nullptr, 0);
  if (wide_size <= 0) return std::string(cp932_text);
  std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
  MultiByteToWideChar(cp932, 0, cp932_text.data(), size, wide.data(), wide_size);
  const int out_size = WideCharToMultiByte(code_page, 0, wide.data(), wide_size, nullptr, 0, nullptr, nullptr);
  if (out_size <= 0) return std::string(cp932_text);
  std::string out(static_cast<std::size_t>(out_size), '\0');
  WideCharToMultiByte(code_page, 0, wide.data(), wide_size, out.data(), out_size, nullptr, nullptr);
  return out;
}

}  // namespace

std::optional<ConsoleEncodingChoice> system_console_encoding(std::optional<ConsoleEncoding> option) {
  EncodingSources sources;
  sources.option = option;
  const char* variable = std::getenv("MAIL2REN_ENCODING");
  if (variable != nullptr) sources.variable = variable;
  std::optional<ConsoleEncodingChoice> choice = decide_console_encoding(sources);
  if (!choice) return std::nullopt;
  return ConsoleEncodingChoice{choice->encoding, true};
}

bool write_standard_output(std::string_view cp932_text, ConsoleEncoding encoding) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (is_console(out)) return write_console_whole(out, cp932_text);
  const std::string text = encoding == ConsoleEncoding::cp932 ? std::string(cp932_text) : recoded(cp932_text, encoding);
  // A file for Notepad: CR LF line ends.
  std::string bytes;
  bytes.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return write_file_whole(out, bytes);
}

}  // namespace mail2ren
