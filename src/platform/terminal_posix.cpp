// The console on POSIX: standard input and output, a terminal or a pipe.

#include <termios.h>
#include <unistd.h>

#include <cerrno>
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

bool is_ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

bool colour_wanted() {
  const char* no_colour = std::getenv("NO_COLOR");
  if (no_colour != nullptr && *no_colour != '\0') return false;
  const char* term = std::getenv("TERM");
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

class PosixTerminal final : public Terminal {
 public:
  /// A terminal that writes to `output`; one that does not read leaves
  /// standard input alone.
  explicit PosixTerminal(int output = STDOUT_FILENO, bool reads = true)
      : out_fd_(output),
        reads_(reads),
        in_tty_(reads && isatty(in_fd) == 1),
        out_tty_(isatty(out_fd_) == 1),
        colour_(out_tty_ && colour_wanted()),
        utf8_(locale_is_utf8()) {}

  ~PosixTerminal() override {
    if (colour_ && palette_ != 7) out_ += "\x1b[0m";
    flush();
  }

  void write(std::string_view text) override {
    // ASCII is the same in CP932 and UTF-8; the mail counter is nothing else.
    if (utf8_ && !is_ascii(text))
      out_ += cp932_to_utf8(text);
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
      if (n <= 0) break;  // a closed console loses its text, never the mail
      done += static_cast<std::size_t>(n);
    }
    out_.clear();
  }

  std::optional<unsigned char> read_key() override {
    flush();
    if (!reads_) return std::nullopt;
    if (!in_tty_) return next_byte();
    return read_raw_key();
  }

  std::optional<SjisString> read_line() override {
    flush();
    if (!reads_) return std::nullopt;
    std::optional<SjisString> line = read_piped_line([this] { return next_byte(); });
    if (line && utf8_) return utf8_to_cp932(*line);
    return line;
  }

  void discard_typeahead() override {
    if (!in_tty_) return;
    tcflush(in_fd, TCIFLUSH);
    in_.clear();
    in_pos_ = 0;
  }

  bool echoes_input() const override { return in_tty_; }
  bool is_interactive() const override { return out_tty_; }

 private:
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

  /// One key in raw mode; the terminal's modes are back as before on return,
  /// whichever way this returns.
  std::optional<unsigned char> read_raw_key() {
    termios saved{};
    if (tcgetattr(in_fd, &saved) != 0) return next_byte();
    struct Restore {
      const termios& modes;
      ~Restore() { tcsetattr(in_fd, TCSANOW, &modes); }
    } restore{saved};
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(in_fd, TCSANOW, &raw);

    unsigned char key = 0;
    if (!read_raw_byte(key)) return std::nullopt;
    // The other bytes of one key press (an arrow key's escape sequence, a
    // UTF-8 character) belong to it; keys typed ahead do not and stay queued.
    std::size_t more = 0;
    if (key == 0x1b) {
      raw.c_cc[VMIN] = 0;
      raw.c_cc[VTIME] = 0;
      tcsetattr(in_fd, TCSANOW, &raw);
      unsigned char rest = 0;
      while (read_raw_byte(rest)) {
      }
    } else if (utf8_ && key >= 0xC0) {
      more = key >= 0xF0 ? 3 : key >= 0xE0 ? 2 : 1;
    }
    for (unsigned char rest = 0; more > 0 && read_raw_byte(rest); --more) {
    }
    return key;
  }

  /// One byte in the terminal's current mode; false at the end or when the
  /// mode gives nothing.
  static bool read_raw_byte(unsigned char& byte) {
    for (;;) {
      check_stop_signal();
      ssize_t n = ::read(in_fd, &byte, 1);
      if (n < 0 && errno == EINTR) continue;
      return n == 1;
    }
  }

  const int out_fd_;
  const bool reads_;
  const bool in_tty_;
  const bool out_tty_;
  const bool colour_;
  const bool utf8_;
  int palette_ = 7;
  std::string out_;
  std::string in_;
  std::size_t in_pos_ = 0;
};

}  // namespace

std::unique_ptr<Terminal> open_system_terminal() { return std::make_unique<PosixTerminal>(); }

std::unique_ptr<Terminal> open_output_terminal(OutputStream stream) {
  return std::make_unique<PosixTerminal>(stream == OutputStream::standard_error ? STDERR_FILENO : STDOUT_FILENO,
                                         false);
}

std::vector<SjisString> program_arguments(int argc, char** argv) {
  std::vector<SjisString> arguments;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    arguments.push_back(locale_is_utf8() ? utf8_to_cp932(argument) : SjisString(argument));
  }
  return arguments;
}

}  // namespace mail2ren
