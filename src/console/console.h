#pragma once
// The dialogue's screen: an 80 x 24 console whose print position, width rule
// and tab stops are counted in CP932 bytes, which matches what a terminal
// shows for Shift-JIS text.

#include <string_view>

#include "text/bytes.h"
#include "platform/terminal.h"

namespace mail2ren {

/// Raised when standard input ends at a prompt; the system ends with status 1.
struct InputClosed {};

class Console {
 public:
  static constexpr int columns = 80;
  static constexpr int rows = 24;

  explicit Console(Terminal& terminal) : terminal_(terminal) {}

  /// Writes text at the print position; an item that does not fit into the
  /// rest of a non-empty line starts a new one, unless it follows console_tab.
  /// A control byte is shown as a caret pair ("^[") and counts two columns.
  void console_print(std::string_view text, bool end_line = false);
  /// The number's text (" 7", "-12") followed by one space.
  void console_print_number(double x, bool end_line = false);
  /// Moves to column n (modulo 80), ending the line first when already past
  /// it. n above 255 raises 5.
  void console_tab(int n);
  void console_colour(int palette);
  int console_row() const { return row_; }
  int console_column() const { return column_; }
  /// Column 0 of `row`; the conversion's counters overwrite the current row.
  void console_home_column(int row);

  /// One key, unechoed; code 3 is ignored and code 4 comes back as 127.
  unsigned char read_key();
  /// Shows prompt unchanged and returns the typed line.
  SjisString read_line(std::string_view prompt);
  /// Shows prompt and "? " until a single number is typed.
  double read_number(std::string_view prompt);
  void beep();

  /// Forgets what was typed ahead on a screen, so that a question is
  /// answered only once it is seen; on a pipe nothing is forgotten, and
  /// scripted answers keep their order.
  void discard_typeahead() { terminal_.discard_typeahead(); }
  /// Ends an unfinished line; used on the way out.
  void finish_line();
  void flush() { terminal_.flush(); }
  Terminal& terminal() { return terminal_; }

 private:
  void end_line();
  /// console_print of text that holds no control byte.
  void print_shown(std::string_view text, bool end_line_after);
  void after_typed_line();

  Terminal& terminal_;
  int column_ = 0;
  int row_ = 0;
  bool moved_by_tab_ = false;
};

}  // namespace mail2ren
