// The console on Windows: standard input and output, a console or a pipe.
// A console gets its text as UTF-16, so CP932 shows correctly whatever code
// page the console runs with; a pipe or a file gets the bytes of the chosen
// encoding, CP932 unless another is asked for.

#include <windows.h>
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/stop_signals.h"
#include "platform/terminal.h"

namespace mail2ren {
namespace {

constexpr UINT cp932 = 932;
constexpr std::size_t flush_threshold = 64 * 1024;
// How long one wait for input lasts before a stop signal is looked at.
constexpr DWORD stop_poll_ms = 50;
using Clock = std::chrono::steady_clock;
// An Enter this soon after a key answer was typed with it ("n" and Enter
// out of habit) and is not the next answer.
constexpr std::chrono::milliseconds enter_after_key{500};
constexpr wchar_t interrupt_key = 3;

bool is_console(HANDLE h) {
  DWORD mode = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

bool colour_wanted() {
  const char* no_colour = std::getenv("NO_COLOR");
  return no_colour == nullptr || *no_colour == '\0';
}

std::wstring to_wide(std::string_view text, UINT code_page = cp932) {
  std::wstring wide;
  if (text.empty()) return wide;
  const int size = static_cast<int>(text.size());
  int wide_size = MultiByteToWideChar(code_page, 0, text.data(), size, nullptr, 0);
  if (wide_size <= 0) return wide;
  wide.resize(static_cast<std::size_t>(wide_size));
  MultiByteToWideChar(code_page, 0, text.data(), size, wide.data(), wide_size);
  return wide;
}

std::string from_wide(std::wstring_view wide, UINT code_page) {
  std::string out;
  if (wide.empty()) return out;
  const int size = static_cast<int>(wide.size());
  int out_size = WideCharToMultiByte(code_page, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (out_size <= 0) return out;
  out.resize(static_cast<std::size_t>(out_size));
  WideCharToMultiByte(code_page, 0, wide.data(), size, out.data(), out_size, nullptr, nullptr);
  return out;
}

std::string to_cp932(std::wstring_view wide) { return from_wide(wide, cp932); }

/// The Windows code page of an encoding a pipe or a file is written in.
UINT code_page_of(ConsoleEncoding encoding) {
  switch (encoding) {
    case ConsoleEncoding::utf8: return CP_UTF8;
    case ConsoleEncoding::euc_jp: return 20932;
    default: return cp932;
  }
}

bool is_ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

/// Text in one code page as another's bytes; ASCII is the same in all.
std::string recoded(std::string_view text, UINT from, UINT to) {
  if (from == to || is_ascii(text)) return std::string(text);
  return from_wide(to_wide(text, from), to);
}

/// Console modes as they were, back on every way out of a key wait.
class ConsoleModeGuard {
 public:
  ConsoleModeGuard(HANDLE h, DWORD mode) : h_(h), saved_(mode) {}
  ~ConsoleModeGuard() { SetConsoleMode(h_, saved_); }
  ConsoleModeGuard(const ConsoleModeGuard&) = delete;
  ConsoleModeGuard& operator=(const ConsoleModeGuard&) = delete;

 private:
  HANDLE h_;
  DWORD saved_;
};

class WindowsTerminal final : public Terminal {
 public:
  /// A terminal that writes to the standard handle `output`; one that does
  /// not read leaves standard input alone.
  /// A pipe or a file gets the text in `encoding`'s bytes.
  explicit WindowsTerminal(ConsoleEncoding encoding, DWORD output = STD_OUTPUT_HANDLE, bool reads = true)
      : reads_(reads),
        pipe_code_page_(code_page_of(encoding)),
        in_(reads ? GetStdHandle(STD_INPUT_HANDLE) : INVALID_HANDLE_VALUE),
        out_(GetStdHandle(output)),
        in_console_(is_console(in_)),
        out_console_(is_console(out_)),
        colour_(out_console_ && colour_wanted()),
        in_pipe_(!in_console_ && in_ != nullptr && in_ != INVALID_HANDLE_VALUE &&
                 GetFileType(in_) == FILE_TYPE_PIPE) {
    // The console line end is written as CR LF here; the C library must not
    // add a CR of its own to anything that goes through it.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    if (out_console_) {
      CONSOLE_SCREEN_BUFFER_INFO info{};
      if (GetConsoleScreenBufferInfo(out_, &info)) initial_attributes_ = info.wAttributes;
    }
  }

  ~WindowsTerminal() override {
    flush();
    if (colour_ && palette_ != 7) SetConsoleTextAttribute(out_, initial_attributes_);
  }

  void write(std::string_view text) override {
    out_buffer_.append(text);
    if (out_buffer_.size() >= flush_threshold) flush();
  }

  void end_line() override { out_buffer_ += "\r\n"; }
  void return_to_column_0() override { out_buffer_ += '\r'; }

  void set_colour(int palette) override {
    palette_ = palette;
    if (!colour_) return;
    flush();  // what was written before keeps its colour
    const WORD background = initial_attributes_ & (BACKGROUND_RED | BACKGROUND_GREEN | BACKGROUND_BLUE |
                                                   BACKGROUND_INTENSITY);
    WORD foreground = 0;
    switch (palette) {
      case 4: foreground = FOREGROUND_GREEN | FOREGROUND_INTENSITY; break;
      case 5: foreground = FOREGROUND_GREEN | FOREGROUND_BLUE | FOREGROUND_INTENSITY; break;
      case 6: foreground = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_INTENSITY; break;
      default:
        SetConsoleTextAttribute(out_, initial_attributes_);  // the console's own normal text
        return;
    }
    SetConsoleTextAttribute(out_, static_cast<WORD>(background | foreground));
  }

  void beep() override {
    // A sound for a transcript or a pipe would only be noise; on a console
    // it is the system's default alert, heard after what came before it.
    if (!out_console_) return;
    flush();
    MessageBeep(MB_OK);
  }

  void flush() override {
    if (out_buffer_.empty()) return;
    if (out_console_) {
      std::wstring wide = to_wide(out_buffer_);
      std::size_t done = 0;
      while (done < wide.size()) {
        DWORD n = 0;
        DWORD want = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 16 * 1024));
        const BOOL written = WriteConsoleW(out_, wide.data() + done, want, &n, nullptr);
        if (!written || n == 0) {
          note_write_error(written);
          break;
        }
        done += n;
      }
    } else {
      const std::string bytes = recoded(out_buffer_, cp932, pipe_code_page_);
      std::size_t done = 0;
      while (done < bytes.size()) {
        DWORD n = 0;
        DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        // A closed console loses its text, never the mail.
        const BOOL written = WriteFile(out_, bytes.data() + done, want, &n, nullptr);
        if (!written || n == 0) {
          note_write_error(written);
          break;
        }
        done += n;
      }
    }
    out_buffer_.clear();
  }

  std::optional<unsigned char> read_key() override {
    flush();
    if (!reads_) return std::nullopt;
    if (!in_console_) return next_byte();
    return read_console_key();
  }

  std::optional<SjisString> read_line() override {
    flush();
    if (!reads_) return std::nullopt;
    if (in_console_) {
      settle_key_answer();
      return read_console_line();
    }
    std::optional<SjisString> line = read_piped_line([this] { return next_byte(); });
    if (line) *line = recoded(*line, pipe_code_page_, cp932);
    return line;
  }

  void discard_typeahead() override {
    if (!in_console_) return;
    FlushConsoleInputBuffer(in_);
    enter_window_open_ = false;
  }

  void write_error_line(std::string_view text) override {
    // As the console's own text: UTF-16 to a console, CP932 bytes elsewhere.
    const std::string line = std::string(text) + "\r\n";
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
    DWORD n = 0;
    if (is_console(err)) {
      const std::wstring wide = to_wide(line);
      WriteConsoleW(err, wide.data(), static_cast<DWORD>(wide.size()), &n, nullptr);
    } else {
      const std::string bytes = recoded(line, cp932, pipe_code_page_);
      WriteFile(err, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    }
  }

  int write_error() const override { return write_error_; }

  bool echoes_input() const override { return in_console_; }
  bool is_interactive() const override { return out_console_; }

 private:
  /// Keeps the first failed write as the C library's error number, for
  /// the message that tells of it; a write that went through but took
  /// nothing is a full device, as on POSIX. Called right after the write.
  void note_write_error(BOOL written) {
    if (write_error_ != 0) return;
    if (written) {
      write_error_ = ENOSPC;
      return;
    }
    switch (GetLastError()) {
      case ERROR_DISK_FULL:
      case ERROR_HANDLE_DISK_FULL: write_error_ = ENOSPC; break;
      case ERROR_BROKEN_PIPE:
      case ERROR_NO_DATA: write_error_ = EPIPE; break;
      case ERROR_INVALID_HANDLE: write_error_ = EBADF; break;
      case ERROR_ACCESS_DENIED: write_error_ = EACCES; break;
      default: write_error_ = EIO; break;
    }
  }

  int write_error_ = 0;
  /// The next byte of standard input (not a console), read in blocks.
  std::optional<unsigned char> next_byte() {
    if (in_pos_ == in_buffer_.size()) {
      in_buffer_.resize(4096);
      in_pos_ = 0;
      DWORD n = 0;
      if (!wait_for_pipe_data() ||
          !ReadFile(in_, in_buffer_.data(), static_cast<DWORD>(in_buffer_.size()), &n, nullptr))
        n = 0;
      check_stop_signal();
      in_buffer_.resize(n);
      if (in_buffer_.empty()) return std::nullopt;
    }
    return static_cast<unsigned char>(in_buffer_[in_pos_++]);
  }

  /// For a pipe, waits until a read will not block, looking at the stop
  /// signal meanwhile (a blocking read on a pipe cannot be interrupted);
  /// false when the writer has gone.
  bool wait_for_pipe_data() {
    if (!in_pipe_) return true;
    for (;;) {
      check_stop_signal();
      DWORD available = 0;
      if (!PeekNamedPipe(in_, nullptr, 0, nullptr, &available, nullptr)) {
        if (GetLastError() == ERROR_BROKEN_PIPE) return false;
        // A pipe that cannot be looked into (wine's, for one) is only read.
        in_pipe_ = false;
        return true;
      }
      if (available > 0) return true;
      Sleep(1);
    }
  }

  /// Ctrl-C ends a console read with nothing; its handler runs on a thread
  /// of its own and may note the signal a moment later.
  static void act_on_coming_stop_signal() {
    for (int i = 0; i < 50 && pending_stop_signal() == 0; ++i) Sleep(10);
    check_stop_signal();
  }

  /// Waits until a key is pressed at the console, looking at the stop
  /// signal. Key releases and window events before it go: a read that
  /// waited on them would block where Ctrl-C cannot end it on every console.
  void wait_for_console_input() {
    for (;;) {
      check_stop_signal();
      INPUT_RECORD record{};
      DWORD n = 0;
      if (!PeekConsoleInputW(in_, &record, 1, &n)) return;
      if (n == 1) {
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
        ReadConsoleInputW(in_, &record, 1, &n);
        continue;
      }
      if (WaitForSingleObject(in_, stop_poll_ms) == WAIT_FAILED) return;
    }
  }

  /// Before a read after a key answer: the Enter typed with the key is
  /// taken away when it is the next key pressed at the console, there
  /// already (typed while the work after the key went on) or coming right
  /// after. Key releases and other events before it mean nothing to the
  /// reads and go too; any other key stays for the read.
  void settle_key_answer() {
    if (!enter_window_open_) return;
    enter_window_open_ = false;
    bool took_cr = false;
    for (;;) {
      check_stop_signal();
      INPUT_RECORD record{};
      DWORD n = 0;
      if (!PeekConsoleInputW(in_, &record, 1, &n)) return;
      if (n == 0) {
        if (took_cr) return;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(enter_window_end_ - Clock::now());
        if (left.count() <= 0) return;
        WaitForSingleObject(in_, std::min<DWORD>(static_cast<DWORD>(left.count()), stop_poll_ms));
        continue;
      }
      const wchar_t c = record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown
                            ? record.Event.KeyEvent.uChar.UnicodeChar
                            : 0;
      if (c == interrupt_key) stop_on_interrupt_key();
      if (c != 0 && c != L'\r' && c != L'\n') return;
      if (c == L'\r' && took_cr) return;  // a second Enter is the next answer
      ReadConsoleInputW(in_, &record, 1, &n);
      // A terminal's CR LF is one Enter, as its CR alone is.
      if (c == L'\n') return;
      if (c == L'\r') took_cr = true;
    }
  }

  /// One key press as _getch gives it: unechoed, without Enter. A character
  /// key gives its first CP932 byte; a key without a character gives 0
  /// (0xE0 for the grey keys). The other bytes of one key press belong to
  /// it; keys typed ahead stay queued. Ctrl-C, a key here, stops the system
  /// as it does everywhere else.
  std::optional<unsigned char> read_console_key() {
    DWORD saved = 0;
    if (!GetConsoleMode(in_, &saved)) return next_byte();
    ConsoleModeGuard restore(in_, saved);
    SetConsoleMode(in_, saved & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT));
    settle_key_answer();
    for (;;) {
      wait_for_console_input();
      INPUT_RECORD record{};
      DWORD n = 0;
      if (!ReadConsoleInputW(in_, &record, 1, &n)) return std::nullopt;
      if (n == 0 || record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
      const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
      if (key.uChar.UnicodeChar == interrupt_key) stop_on_interrupt_key();
      if (key.uChar.UnicodeChar != 0) {
        std::string bytes = to_cp932(std::wstring_view(&key.uChar.UnicodeChar, 1));
        if (bytes.empty()) continue;
        open_enter_window();
        return static_cast<unsigned char>(bytes[0]);
      }
      switch (key.wVirtualKeyCode) {
        case VK_SHIFT:
        case VK_CONTROL:
        case VK_MENU:
        case VK_CAPITAL:
        case VK_NUMLOCK:
        case VK_SCROLL:
        case VK_LWIN:
        case VK_RWIN:
        case VK_KANA:
        case VK_KANJI:
        case VK_CONVERT:
        case VK_NONCONVERT:
          continue;  // a key that only changes the next one
        default:
          open_enter_window();
          return static_cast<unsigned char>((key.dwControlKeyState & ENHANCED_KEY) ? 0xE0 : 0);
      }
    }
  }

  void open_enter_window() {
    enter_window_open_ = true;
    enter_window_end_ = Clock::now() + enter_after_key;
  }

  /// One line typed at the console, with the console's own editing and echo.
  std::optional<SjisString> read_console_line() {
    DWORD saved = 0;
    GetConsoleMode(in_, &saved);
    ConsoleModeGuard restore(in_, saved);
    SetConsoleMode(in_, saved | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
    std::wstring line;
    std::size_t length = 0;  // of the whole line, kept or not
    bool ends_in_cr = false;
    for (;;) {
      wait_for_console_input();
      wchar_t buffer[512];
      DWORD n = 0;
      // Keys typed before the console took them one by one reach it through
      // the terminal's own line rules, Enter as LF (Ctrl-J): LF ends the
      // line as Enter does, so that the Enter typed next is the next answer.
      CONSOLE_READCONSOLE_CONTROL control{};
      control.nLength = sizeof control;
      control.dwCtrlWakeupMask = 1u << L'\n';
      if (!ReadConsoleW(in_, buffer, 512, &n, &control)) {
        if (GetLastError() == ERROR_OPERATION_ABORTED) {
          act_on_coming_stop_signal();
          continue;
        }
        check_stop_signal();
        if (line.empty()) return std::nullopt;
        break;
      }
      if (n == 0) {
        act_on_coming_stop_signal();
        continue;
      }
      // A console that does not end the read on Ctrl-C still had it noted:
      // the typed line is not acted on then.
      check_stop_signal();
      // A line longer than the limit is read to its end and cut.
      std::wstring_view chunk(buffer, n);
      const std::size_t end = chunk.find(L'\n');
      std::wstring_view part = chunk.substr(0, end);
      if (!part.empty()) {
        length += part.size();
        ends_in_cr = part.back() == L'\r';
        line.append(part.substr(0, typed_line_limit - std::min(line.size(), typed_line_limit)));
      }
      if (end != std::wstring_view::npos) {
        // A line ended by LF (the wake-up key) was echoed without its end.
        if (!ends_in_cr && out_console_) {
          DWORD written = 0;
          WriteConsoleW(out_, L"\r\n", 2, &written, nullptr);
        }
        break;
      }
    }
    if (ends_in_cr && line.size() == length) line.pop_back();
    // Ctrl-Z at the start of a line is the console's end of input.
    if (!line.empty() && line.front() == L'\x1a') return std::nullopt;
    return to_cp932(line);
  }

  const bool reads_;
  const UINT pipe_code_page_;
  const HANDLE in_;
  const HANDLE out_;
  const bool in_console_;
  const bool out_console_;
  const bool colour_;
  bool in_pipe_;
  WORD initial_attributes_ = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
  int palette_ = 7;
  std::string out_buffer_;
  std::string in_buffer_;
  std::size_t in_pos_ = 0;
  // Whether an Enter now could be the one typed with the last key answer.
  bool enter_window_open_ = false;
  Clock::time_point enter_window_end_{};
};

}  // namespace

// A console is written in UTF-16 and shows Japanese whatever the choice; a
// pipe or a file gets the chosen encoding's bytes.
std::unique_ptr<Terminal> open_system_terminal(const ConsoleEncodingChoice& encoding) {
  return std::make_unique<WindowsTerminal>(encoding.encoding);
}

std::unique_ptr<Terminal> open_output_terminal(OutputStream stream, const ConsoleEncodingChoice& encoding) {
  return std::make_unique<WindowsTerminal>(
      encoding.encoding, stream == OutputStream::standard_error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE, false);
}

std::vector<SjisString> program_arguments(int argc, char** argv) {
  // The narrow arguments are in the ANSI code page, which need not be 932:
  // the wide command line is the one that holds every character.
  std::vector<SjisString> arguments;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) {
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return arguments;
  }
  for (int i = 1; i < count; ++i) arguments.push_back(to_cp932(wide[i]));
  LocalFree(wide);
  return arguments;
}

std::vector<SjisString> program_arguments(int argc, char** argv, ConsoleEncoding) {
  return program_arguments(argc, argv);
}

}  // namespace mail2ren
