#include "conversion/body_filter.h"

#include "text/chars.h"

namespace mail2ren {

namespace {

constexpr std::string_view eof_mark = "\x1A";
constexpr std::string_view directive_letters = "WTFKABE";

// The card database reads "#" and one of its directive letters at the start
// of a line as a directive. The first character is "#" exactly when the first
// byte is, and a second byte that is not a lead byte is the whole second
// character, so the test needs only the first two bytes.
bool reads_as_directive(std::string_view line) {
  if (line.size() < 2 || line[0] != directive_start) return false;
  unsigned char c = static_cast<unsigned char>(line[1]);
  if (is_lead_byte(c)) return false;
  if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
  return directive_letters.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

bool body_filter_may_change_without_26(std::string_view line) { return reads_as_directive(line); }

bool body_filter_may_change(std::string_view line) {
  return reads_as_directive(line) || line.find(eof_mark) != std::string_view::npos;
}

FilteredLine filter_body_line(std::string_view line) {
  FilteredLine result;
  // A 26 after a lead byte is the second half of a character, not a mark; the
  // character search is needed only when the byte occurs at all.
  if (line.find(eof_mark) != std::string_view::npos) {
    int p = char_find(1, line, eof_mark);
    if (p > 0) {
      result.cut_at_eof_mark = true;
      result.text = char_left(line, p - 1);
      line = result.text;
    }
  }
  // A line cut at the mark is tested as well: "#T" left before a mark would
  // otherwise reach the card database as a title directive.
  if (reads_as_directive(line)) {
    SjisString escaped;
    escaped.reserve(line.size() + 1);
    escaped += '\'';
    escaped += line;
    result.text = std::move(escaped);
  } else if (!result.cut_at_eof_mark) {
    result.text = SjisString(line);
  }
  return result;
}

}  // namespace mail2ren
