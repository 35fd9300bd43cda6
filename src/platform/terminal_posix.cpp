// The console on POSIX: standard input and output, a terminal or a pipe.

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/cp932_posix.h"
#include "platform/stop_signals.h"
#include "platform/terminal.h"

namespace mail2ren {
namespace {

constexpr int in_fd = STDIN_FILENO;
constexpr std::size_t flush_threshold = 64 * 1024;

using Clock = std::chrono::steady_clock;
// An Enter this soon after a key answer was typed with it ("n" and Enter
// out of habit) and is not the next answer.
constexpr std::chrono::milliseconds enter_after_key{500};
// How long the rest of an escape sequence may take after its ESC: a
// terminal sends it in one piece, a slow link in a few.
constexpr int escape_sequence_ms = 100;
// More bytes than any key's sequence has: the rest is typed keys.
constexpr int longest_escape_sequence = 16;
constexpr unsigned char interrupt_key = 3;
constexpr unsigned char escape = 0x1b;

bool is_ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

bool is_line_end(unsigned char b) { return b == '\r' || b == '\n'; }

/// Standard input's terminal modes, switched for single keys and put back
/// as they were found.
class InputModes {
 public:
  InputModes() = default;
  InputModes(const InputModes&) = delete;
  InputModes& operator=(const InputModes&) = delete;
  ~InputModes() { restore(); }

  /// Raw: bytes one by one as they are typed, unechoed, the interrupt key
  /// a byte like any other. False when standard input has no modes.
  bool raw() {
    if (!found_) {
      if (tcgetattr(in_fd, &found_modes_) != 0) return false;
      found_ = true;
    }
    termios raw = found_modes_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(in_fd, TCSANOW, &raw);
    return true;
  }

  /// Between a key answer and the next read: what is typed waits unechoed
  /// and as it is, so that the next read can tell the Enter of the key
  /// from an answer; the interrupt key and the rest of the terminal's
  /// control work as usual.
  void hold() {
    if (!found_) return;
    termios held = found_modes_;
    held.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    held.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
    held.c_cc[VMIN] = 1;
    held.c_cc[VTIME] = 0;
    tcsetattr(in_fd, TCSANOW, &held);
  }

  /// The modes as they were found.
  void restore() {
    if (!found_) return;
    tcsetattr(in_fd, TCSANOW, &found_modes_);
    found_ = false;
  }

 private:
  bool found_ = false;
  termios found_modes_{};
};

/// Puts the modes back on the way out of a read, unless kept.
struct RestoreModes {
  InputModes& modes;
  bool keep = false;
  ~RestoreModes() {
    if (!keep) modes.restore();
  }
};

bool colour_wanted() {
  const char* no_colour = std::getenv("NO_COLOR");
  if (no_colour != nullptr && *no_colour != '\0') return false;
  const char* term = std::getenv("TERM");
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

// For a person at a terminal whose locale names no Japanese encoding; a
// script reading the CP932 bytes from a pipe never sees it.
constexpr std::string_view encoding_hint =
    "mail2ren: the screen gets Shift-JIS (CP932) bytes; for readable Japanese use"
    " --encoding=utf-8 or LC_ALL=C.UTF-8\n";

class PosixTerminal final : public Terminal {
 public:
  /// A terminal that writes to `output`; one that does not read leaves
  /// standard input alone.
  PosixTerminal(const ConsoleEncodingChoice& choice, int output, bool reads)
      : out_fd_(output),
        reads_(reads),
        in_tty_(reads && isatty(in_fd) == 1),
        out_tty_(isatty(out_fd_) == 1),
        colour_(out_tty_ && colour_wanted()),
        encoding_(choice.encoding),
        utf8_(encoding_ == ConsoleEncoding::utf8) {
    // Told once, by the dialogue's terminal; the commands' output terminals
    // keep quiet.
    if (reads_ && out_tty_ && !choice.shows_japanese) {
      ssize_t ignored = ::write(STDERR_FILENO, encoding_hint.data(), encoding_hint.size());
      (void)ignored;  // a hint that cannot be shown is no failure
    }
  }

  ~PosixTerminal() override {
    if (colour_ && palette_ != 7) out_ += "\x1b[0m";
    flush();
  }

  void write(std::string_view text) override {
    // ASCII is the same in CP932, UTF-8 and EUC-JP; the mail counter is
    // nothing else.
    if (encoding_ != ConsoleEncoding::cp932 && !is_ascii(text))
      out_ += cp932_to_encoding(text, encoding_);
    else
      out_.append(text);
    if (out_.size() >= flush_threshold) flush();
  }

  void end_line() override { out_ += '\n'; }
  void return_to_column_0() override { out_ += '\r'; }

  void set_colour(int palette) override {
    palette_ = palette;
    if (!colour_) return;
    switch (palette) {
      case 4: out_ += "\x1b[92m"; break;  // green
      case 5: out_ += "\x1b[96m"; break;  // cyan
      case 6: out_ += "\x1b[93m"; break;  // yellow
      default: out_ += "\x1b[0m"; break;  // the terminal's own normal text
    }
  }

  void beep() override {
    // A bell byte in a transcript or a pipe would only be noise.
    if (out_tty_) out_ += '\a';
  }

  void flush() override {
    std::size_t done = 0;
    while (done < out_.size()) {
      ssize_t n = ::write(out_fd_, out_.data() + done, out_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {  // a closed console loses its text, never the mail
        if (write_error_ == 0) write_error_ = n < 0 ? errno : ENOSPC;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    out_.clear();
  }

  int write_error() const override { return write_error_; }

  std::optional<unsigned char> read_key() override {
    flush();
    if (!reads_) return std::nullopt;
    if (!in_tty_) return next_byte();
    return read_raw_key();
  }

  std::optional<SjisString> read_line() override {
    flush();
    if (!reads_) return std::nullopt;
    if (in_tty_) settle_key_answer();
    std::optional<SjisString> line = read_piped_line([this] { return next_byte(); });
    if (line && encoding_ != ConsoleEncoding::cp932 && !is_ascii(*line)) return encoding_to_cp932(*line, encoding_);
    return line;
  }

  void discard_typeahead() override {
    if (!in_tty_) return;
    modes_.restore();
    tcflush(in_fd, TCIFLUSH);
    in_.clear();
    in_pos_ = 0;
    enter_window_ = EnterWindow::closed;
  }

  void write_error_line(std::string_view text) override {
    // In the console's encoding, as everything else the program shows.
    std::string line = encoding_ != ConsoleEncoding::cp932 && !is_ascii(text) ? cp932_to_encoding(text, encoding_)
                                                                               : std::string(text);
    line += '\n';
    std::size_t done = 0;
    while (done < line.size()) {
      ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // nobody reads it: the dialogue goes on as ever
      done += static_cast<std::size_t>(n);
    }
  }

  bool echoes_input() const override { return in_tty_; }
  bool is_interactive() const override { return out_tty_; }

 private:
  int write_error_ = 0;
  /// The next byte of standard input, read in blocks.
  std::optional<unsigned char> next_byte() {
    if (in_pos_ == in_.size()) {
      in_.resize(4096);
      in_pos_ = 0;
      for (;;) {
        check_stop_signal();
        ssize_t n = ::read(in_fd, in_.data(), in_.size());
        if (n < 0 && errno == EINTR) continue;
        in_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        break;
      }
      if (in_.empty()) return std::nullopt;
    }
    return static_cast<unsigned char>(in_[in_pos_++]);
  }

  /// One key in raw mode. The other bytes of one key press (an escape
  /// sequence, a UTF-8 character) belong to it; keys typed after it stay
  /// for the next read.
  std::optional<unsigned char> read_raw_key() {
    if (!modes_.raw()) return next_byte();
    RestoreModes restore{modes_};
    for (;;) {
      // A key already there was typed before this prompt was shown.
      bool typed_ahead = true;
      std::optional<unsigned char> key = raw_byte(0);
      if (!key) {
        typed_ahead = false;
        key = raw_byte(-1);
      }
      if (!key) return std::nullopt;
      if (*key == interrupt_key) stop_on_interrupt_key();
      if (takes_enter_of_key_answer(*key, typed_ahead)) continue;
      enter_window_ = EnterWindow::closed;
      if (*key == escape) {
        skip_rest_of_escape_sequence();
      } else if (utf8_ && *key >= 0xC0) {
        skip_utf8_continuation(*key >= 0xF0 ? 3 : *key >= 0xE0 ? 2 : 1);
      }
      modes_.hold();
      restore.keep = true;
      open_enter_window();
      return key;
    }
  }

  /// After ESC: the rest of one escape sequence if one follows at once: CSI
  /// (ESC [, parameter and intermediate bytes, a final byte; ESC [ [ x on
  /// the Linux console) or SS3 (ESC O x). Anything else is not part of it.
  void skip_rest_of_escape_sequence() {
    std::optional<unsigned char> b = raw_byte(escape_sequence_ms);
    if (!b) return;  // ESC alone
    if (*b == 'O') {
      skip_if(0x20, 0x7E);
      return;
    }
    if (*b != '[') {
      keep_for_next_read(*b);
      return;
    }
    for (int i = 0; i < longest_escape_sequence; ++i) {
      b = raw_byte(escape_sequence_ms);
      if (!b) return;
      if (i == 0 && *b == '[') {
        skip_if(0x20, 0x7E);
        return;
      }
      if (*b >= 0x40 && *b <= 0x7E) return;  // the final byte
      if (*b < 0x20 || *b > 0x3F) {
        keep_for_next_read(*b);
        return;
      }
    }
  }

  void skip_utf8_continuation(int count) {
    for (int i = 0; i < count; ++i)
      if (!skip_if(0x80, 0xBF)) return;
  }

  /// Takes the next byte if it comes at once and lies in low..high; any
  /// other byte stays for the next read.
  bool skip_if(unsigned char low, unsigned char high) {
    std::optional<unsigned char> b = raw_byte(escape_sequence_ms);
    if (!b) return false;
    if (*b >= low && *b <= high) return true;
    keep_for_next_read(*b);
    return false;
  }

  /// Before a line is read after a key answer: the Enter typed with the key
  /// may be there already (typed while the work after the key went on,
  /// held unechoed) or still on its way. It is taken away; whatever else
  /// was typed by then starts the line, shown as the terminal would have
  /// shown it. The line itself is read in the terminal's own modes.
  void settle_key_answer() {
    RestoreModes restore{modes_};
    if (enter_window_ == EnterWindow::closed || !modes_.raw()) {
      enter_window_ = EnterWindow::closed;
      return;
    }
    std::string typed;
    for (;;) {
      bool typed_ahead = true;
      std::optional<unsigned char> b = raw_byte(0);
      if (!b && typed.empty() && enter_window_ != EnterWindow::closed) {
        typed_ahead = false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(enter_window_end_ - Clock::now());
        if (left.count() > 0) b = raw_byte(static_cast<int>(left.count()));
      }
      if (!b) break;
      if (*b == interrupt_key) stop_on_interrupt_key();
      if (typed.empty() && takes_enter_of_key_answer(*b, typed_ahead)) continue;
      enter_window_ = EnterWindow::closed;
      // As the terminal's line mode takes them: CR is the line's end.
      typed.push_back(*b == '\r' ? '\n' : static_cast<char>(*b));
    }
    enter_window_ = EnterWindow::closed;
    for (char c : typed) {
      if (c == '\n')
        out_ += '\n';  // as end_line(): the terminal adds its CR
      else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
        out_ += c;
    }
    flush();
    keep_for_next_read(typed);
  }

  /// True when b is the line end typed with the last key answer (CR, LF,
  /// or CR and then LF): the first input after the key, typed before the
  /// next prompt was shown or right after; it is then dropped.
  bool takes_enter_of_key_answer(unsigned char b, bool typed_ahead) {
    if (enter_window_ == EnterWindow::closed || !is_line_end(b)) return false;
    if ((!typed_ahead && Clock::now() > enter_window_end_) ||
        (b == '\r' && enter_window_ == EnterWindow::lf_after_cr)) {
      enter_window_ = EnterWindow::closed;
      return false;
    }
    enter_window_ = b == '\r' ? EnterWindow::lf_after_cr : EnterWindow::closed;
    return true;
  }

  void open_enter_window() {
    enter_window_ = EnterWindow::line_end;
    enter_window_end_ = Clock::now() + enter_after_key;
  }

  /// Bytes read ahead in raw mode go back in front of the unread input.
  void keep_for_next_read(std::string_view bytes) {
    in_.erase(0, in_pos_);
    in_.insert(0, bytes);
    in_pos_ = 0;
  }
  void keep_for_next_read(unsigned char b) { keep_for_next_read(std::string_view(reinterpret_cast<const char*>(&b), 1)); }

  /// One byte in raw mode: a byte read ahead first, otherwise one typed
  /// within timeout_ms (-1: however long it takes); nullopt when the time
  /// has passed or input has ended.
  std::optional<unsigned char> raw_byte(int timeout_ms) {
    if (in_pos_ < in_.size()) return static_cast<unsigned char>(in_[in_pos_++]);
    for (;;) {
      check_stop_signal();
      pollfd p{in_fd, POLLIN, 0};
      int ready = poll(&p, 1, timeout_ms);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return std::nullopt;
      unsigned char byte = 0;
      ssize_t n = ::read(in_fd, &byte, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n != 1) return std::nullopt;
      return byte;
    }
  }

  /// Whether a line end now would be the Enter of the last key answer.
  enum class EnterWindow { closed, line_end, lf_after_cr };

  const int out_fd_;
  const bool reads_;
  const bool in_tty_;
  const bool out_tty_;
  const bool colour_;
  const ConsoleEncoding encoding_;
  const bool utf8_;
  int palette_ = 7;
  std::string out_;
  std::string in_;
  std::size_t in_pos_ = 0;
  EnterWindow enter_window_ = EnterWindow::closed;
  Clock::time_point enter_window_end_{};
  InputModes modes_;  // put back as they were found when the terminal goes
};

}  // namespace

std::unique_ptr<Terminal> open_system_terminal(const ConsoleEncodingChoice& encoding) {
  return std::make_unique<PosixTerminal>(encoding, STDOUT_FILENO, true);
}

std::unique_ptr<Terminal> open_output_terminal(OutputStream stream, const ConsoleEncodingChoice& encoding) {
  return std::make_unique<PosixTerminal>(encoding, stream == OutputStream::standard_error ? STDERR_FILENO : STDOUT_FILENO,
                                         false);
}

std::vector<SjisString> program_arguments(int argc, char** argv) {
  // Arguments are spelt as the environment's file names are.
  return program_arguments(argc, argv, locale_encoding().encoding);
}

std::vector<SjisString> program_arguments(int argc, char** argv, ConsoleEncoding spelling) {
  std::vector<SjisString> arguments;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    arguments.push_back(spelling != ConsoleEncoding::cp932 && !is_ascii(argument) ? encoding_to_cp932(argument, spelling)
                                                                                   : SjisString(argument));
  }
  return arguments;
}

}  // namespace mail2ren
