#include "console/console.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "text/display.h"
#include "text/failure.h"
#include "text/numbers.h"

namespace mail2ren {
namespace {

constexpr std::string_view number_prompt_end = "? ";
constexpr std::string_view try_again =  // もう一度入力してください
    "\x82\xE0\x82\xA4\x88\xEA\x93\x78\x93\xFC\x97\xCD\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2";

}  // namespace

void Console::end_line() {
  terminal_.end_line();
  column_ = 0;
  row_ = std::min(row_ + 1, rows - 1);  // the screen scrolls at its last row
  moved_by_tab_ = false;
}

void Console::console_print(std::string_view text, bool end_line_after) {
  // Titles, dates and names come from mail and AL-Mail's files: a control
  // byte in them is shown, never acted on by the terminal. The console's own
  // line ends, returns and colours are terminal calls, not bytes.
  if (has_control_bytes(text)) {
    print_shown(caret_notation(text), end_line_after);
    return;
  }
  print_shown(text, end_line_after);
}

void Console::print_shown(std::string_view text, bool end_line_after) {
  if (!moved_by_tab_ && column_ > 0 && column_ + static_cast<int>(text.size()) > columns)
    end_line();
  terminal_.write(text);
  column_ += static_cast<int>(text.size());
  moved_by_tab_ = false;
  if (end_line_after) end_line();
}

void Console::console_print_number(double x, bool end_line_after) {
  // The counters print a number per mail: a whole number of up to six digits
  // is its sign place and its digits, which the general conversion would
  // give too, at many times the cost.
  if (std::fabs(x) < 1e6 && x == std::floor(x)) {
    char text[16];
    text[0] = x < 0 ? '-' : ' ';
    char* end = std::to_chars(text + 1, text + sizeof text, static_cast<long>(std::fabs(x))).ptr;
    *end++ = ' ';
    console_print(std::string_view(text, static_cast<std::size_t>(end - text)), end_line_after);
    return;
  }
  console_print(number_to_text(x) + " ", end_line_after);
}

void Console::console_tab(int n) {
  if (n < 0 || n > 255) raise_failure(error::illegal_argument);
  if (n > columns) n %= columns;
  if (column_ > n) {
    end_line();
  }
  terminal_.write(std::string(static_cast<std::size_t>(n - column_), ' '));
  column_ = n;
  moved_by_tab_ = true;
}

void Console::console_colour(int palette) { terminal_.set_colour(palette); }

void Console::console_home_column(int row) {
  // The system homes only the row it stands on: the counters overwrite
  // themselves in place.
  terminal_.return_to_column_0();
  column_ = 0;
  row_ = row;
  moved_by_tab_ = false;
}

unsigned char Console::read_key() {
  for (;;) {
    std::optional<unsigned char> key = terminal_.read_key();
    if (!key) throw InputClosed{};
    if (*key == 3) continue;
    return *key == 4 ? 127 : *key;
  }
}

void Console::after_typed_line() {
  // Enter moved the screen to the next row; without an echo the console
  // shows that line end itself, so that what follows starts where the
  // person at the screen would see it.
  if (terminal_.echoes_input()) {
    column_ = 0;
    row_ = std::min(row_ + 1, rows - 1);
    moved_by_tab_ = false;
  } else {
    end_line();
  }
}

SjisString Console::read_line(std::string_view prompt) {
  console_print(prompt);
  std::optional<SjisString> line = terminal_.read_line();
  if (!line) throw InputClosed{};
  after_typed_line();
  return *line;
}

namespace {

/// The answer with each full-width digit (０ to ９, CP932 82 4F to 82 58) as
/// the ASCII digit it shows: a Japanese input method left on types them.
SjisString with_ascii_digits(std::string_view answer) {
  SjisString folded;
  for (std::size_t i = 0; i < answer.size(); ++i) {
    const auto lead = static_cast<unsigned char>(answer[i]);
    const bool double_byte = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
    if (!double_byte || i + 1 >= answer.size()) {
      folded += answer[i];
      continue;
    }
    const auto trail = static_cast<unsigned char>(answer[i + 1]);
    if (lead == 0x82 && trail >= 0x4F && trail <= 0x58)
      folded += static_cast<char>('0' + (trail - 0x4F));
    else
      folded.append(answer.substr(i, 2));
    ++i;
  }
  return folded;
}

}  // namespace

double Console::read_number(std::string_view prompt) {
  std::string shown(prompt);
  shown += number_prompt_end;
  for (;;) {
    SjisString answer = with_ascii_digits(read_line(shown));
    double value = 0;
    bool ok = false;
    try {
      ok = parse_single_number(answer, value);
    } catch (const Failure&) {
      ok = false;  // too large to hold: asked again like any other non-number
    }
    // The number is held as the dialogue's single-precision value.
    if (ok) return static_cast<float>(value);
    console_print(try_again, true);
  }
}

void Console::beep() { terminal_.beep(); }

void Console::finish_line() {
  if (column_ > 0) end_line();
}

}  // namespace mail2ren
