#pragma once
// Body lines that the card database would take for its own directives.

#include <string_view>

#include "text/bytes.h"

namespace mail2ren {

struct FilteredLine {
  SjisString text;
  /// The line held an end-of-file mark (26) and was cut before it; the
  /// console shows "^z" at column 20 for it.
  bool cut_at_eof_mark = false;
};

/// "'" before a line that starts with "#" and a directive letter (W T F K A B
/// E, either case); a line with a 26 cut before it. Other lines unchanged.
FilteredLine filter_body_line(std::string_view line);
/// False for a line that filter_body_line gives back unchanged without a
/// notice, as it does nearly every body line: it can be written as it stands.
bool body_filter_may_change(std::string_view line);
/// body_filter_may_change for a line known to hold no 26: only a directive
/// can change it.
bool body_filter_may_change_without_26(std::string_view line);
/// The byte that every line body_filter_may_change_without_26 holds for
/// begins with.
inline constexpr char directive_start = '#';

}  // namespace mail2ren
