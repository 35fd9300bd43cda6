#pragma once
// The device behind the console: one implementation per platform, and a
// scripted twin in the tests. Everything above this interface speaks CP932
// and counts columns; everything below it deals with encodings and modes.

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/console_encoding.h"
#include "text/bytes.h"

namespace mail2ren {

class Terminal {
 public:
  virtual ~Terminal() = default;

  /// Writes CP932 text at the print position (buffered until flush()).
  virtual void write(std::string_view text) = 0;
  /// Ends the console line.
  virtual void end_line() = 0;
  /// Moves the print position to column 0 of the current row.
  virtual void return_to_column_0() = 0;
  /// Text written from now on has palette colour `palette` (4, 5, 6 or 7).
  virtual void set_colour(int palette) = 0;
  virtual void beep() = 0;
  /// Makes everything written so far visible.
  virtual void flush() = 0;

  /// One key press, unechoed; nullopt when input has ended.
  virtual std::optional<unsigned char> read_key() = 0;
  /// One typed line without its line end; nullopt when input has ended.
  virtual std::optional<SjisString> read_line() = 0;
  /// Forgets keys typed ahead (before the error report waits for its key).
  virtual void discard_typeahead() = 0;
  /// Writes one line of CP932 text to the standard error, in the encoding
  /// the console's own text goes out in: a word for whoever reads the
  /// program's errors apart from its dialogue.
  virtual void write_error_line(std::string_view text) = 0;
  /// The error number of the first write to the output that failed since
  /// the terminal was opened; 0 while every write went through. The dialogue
  /// goes on regardless; a command's result is not to be trusted then.
  virtual int write_error() const { return 0; }

  /// True when typed lines appear on the screen with their Enter; otherwise
  /// the console ends the line itself after reading one.
  virtual bool echoes_input() const = 0;
  /// True for a screen a person watches; false for a pipe or a file.
  virtual bool is_interactive() const = 0;
};

/// The most of a typed line that is kept: a longer line is read to its end
/// and the rest dropped, so that an endless line cannot fill the memory.
/// Nothing that long makes sense as an answer: a name is refused as too
/// long, and a number is not a number.
inline constexpr std::size_t typed_line_limit = 4096;

/// A typed line from a byte source (a pipe): the bytes up to LF, one CR
/// before it dropped, cut to typed_line_limit; nullopt when input ends
/// before any byte.
template <class NextByte>
std::optional<SjisString> read_piped_line(NextByte next_byte) {
  SjisString line;
  std::size_t length = 0;  // of the whole line, kept or not
  bool ends_in_cr = false;
  for (;;) {
    std::optional<unsigned char> b = next_byte();
    if (!b) {
      if (length == 0) return std::nullopt;
      break;
    }
    if (*b == '\n') break;
    ++length;
    ends_in_cr = *b == '\r';
    if (line.size() < typed_line_limit) line.push_back(static_cast<char>(*b));
  }
  // A CR beyond the kept part was never kept.
  if (ends_in_cr && line.size() == length) line.pop_back();
  return line;
}

/// The standard input and output of this process as a Terminal, speaking
/// `encoding` where the platform converts the console's text.
std::unique_ptr<Terminal> open_system_terminal(const ConsoleEncodingChoice& encoding);

/// Where a terminal that only writes sends its text.
enum class OutputStream { standard_output, standard_error };

/// Standard output or standard error as a Terminal that never reads: its
/// reads give nullopt at once and standard input stays untouched. Text is
/// converted for the console as open_system_terminal's is.
std::unique_ptr<Terminal> open_output_terminal(OutputStream stream, const ConsoleEncodingChoice& encoding);

/// The program's arguments after its name, as CP932: converted from the
/// spelling of the environment's file names, as a name on the disk is.
std::vector<SjisString> program_arguments(int argc, char** argv);
/// The same, read as spelt in `spelling`, the console's encoding: what the
/// user typed on the command line is text of the console (POSIX; Windows
/// reads the wide command line whatever it is).
std::vector<SjisString> program_arguments(int argc, char** argv, ConsoleEncoding spelling);

}  // namespace mail2ren
