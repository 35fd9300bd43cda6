#pragma once
// The device behind the console: one implementation per platform, and a
// scripted twin in the tests. Everything above this interface speaks CP932
// and counts columns; everything below it deals with encodings and modes.

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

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

  /// True when typed lines appear on the screen with their Enter; otherwise
  /// the console ends the line itself after reading one.
  virtual bool echoes_input() const = 0;
  /// True for a screen a person watches; false for a pipe or a file.
  virtual bool is_interactive() const = 0;
};

/// A typed line from a byte source (a pipe): the bytes up to LF, one CR
/// before it dropped; nullopt when input ends before any byte.
template <class NextByte>
std::optional<SjisString> read_piped_line(NextByte next_byte) {
  SjisString line;
  for (;;) {
    std::optional<unsigned char> b = next_byte();
    if (!b) {
      if (line.empty()) return std::nullopt;
      break;
    }
    if (*b == '\n') break;
    line.push_back(static_cast<char>(*b));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

/// The standard input and output of this process as a Terminal.
std::unique_ptr<Terminal> open_system_terminal();

/// Where a terminal that only writes sends its text.
enum class OutputStream { standard_output, standard_error };

/// Standard output or standard error as a Terminal that never reads: its
/// reads give nullopt at once and standard input stays untouched. Text is
/// converted for the console as open_system_terminal's is.
std::unique_ptr<Terminal> open_output_terminal(OutputStream stream);

/// The program's arguments after its name, as CP932: converted from the
/// console's encoding as a typed line is.
std::vector<SjisString> program_arguments(int argc, char** argv);

}  // namespace mail2ren
