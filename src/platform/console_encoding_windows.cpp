// The console's encoding on Windows. A console gets its text as UTF-16 and
// shows Japanese in every code page; a pipe or a file gets the CP932 bytes
// as they are, whatever was chosen.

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

}  // namespace

std::optional<ConsoleEncodingChoice> system_console_encoding(std::optional<ConsoleEncoding> option) {
  EncodingSources sources;
  sources.option = option;
  const char* variable = std::getenv("MAIL2REN_ENCODING");
  if (variable != nullptr) sources.variable = variable;
  if (!decide_console_encoding(sources)) return std::nullopt;
  return ConsoleEncodingChoice{ConsoleEncoding::cp932, true};
}

bool write_standard_output(std::string_view cp932_text, ConsoleEncoding) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (is_console(out)) return write_console_whole(out, cp932_text);
  // A file for Notepad: CR LF line ends.
  std::string bytes;
  bytes.reserve(cp932_text.size() + cp932_text.size() / 16);
  for (char c : cp932_text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return write_file_whole(out, bytes);
}

}  // namespace mail2ren
