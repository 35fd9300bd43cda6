#pragma once
// The one rule of where a line of a line file ends, shared by the line
// reader, the purge (which keeps every byte of a box file it does not
// remove) and the store's checks, so that they can never disagree about
// what a line is.
//
// A CR ends a line, together with the LF right after it; a lone LF is text;
// a 26 is text unless it is the file's very last byte, which no line holds;
// the end of the file ends the last line. NUL bytes belong to the raw line
// but never to its text.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace mail2ren {

/// Where one line lies in the bytes, as offsets from their start.
struct LineSpan {
  std::size_t text_end;  ///< where its text ends and its line end begins
  std::size_t end;       ///< just after its line end
};

/// The line that begins at `begin` in `bytes`; `file_ends` tells that the
/// file ends with the last of them. Nothing when the bytes end before the
/// rule can tell (no CR yet, or a CR as the last byte, while the file goes
/// on). REQUIRES begin <= bytes.size().
/// Inline: the line reader asks this once for every line of every mail.
inline std::optional<LineSpan> find_line_end(std::string_view bytes, std::size_t begin, bool file_ends) {
  const std::size_t size = bytes.size();
  // A final 26 is the old end-of-file mark: it ends the last line and is
  // never part of it.
  const std::size_t limit = file_ends && size > 0 && bytes.back() == 26 ? size - 1 : size;
  const void* cr = begin < limit ? std::memchr(bytes.data() + begin, '\r', limit - begin) : nullptr;
  if (cr == nullptr) {
    if (!file_ends) return std::nullopt;
    return LineSpan{std::max(begin, limit), size};
  }
  const auto at = static_cast<std::size_t>(static_cast<const char*>(cr) - bytes.data());
  if (at + 1 < size) return LineSpan{at, bytes[at + 1] == '\n' ? at + 2 : at + 1};
  // A CR as the last byte: its LF, if any, is still to come.
  if (!file_ends) return std::nullopt;
  return LineSpan{at, size};
}

/// True when a line's raw bytes are its text as they stand (no NUL).
inline bool raw_is_text(std::string_view raw) { return raw.find('\0') == std::string_view::npos; }

/// Appends the text of a line's raw bytes to `to`: the bytes without NULs.
void append_line_text(std::string_view raw, std::string& to);

/// True when nothing written to the file later can still belong to the
/// line at `line`: it ends with CR LF, or with a CR that other bytes follow.
/// A last line without its line end may be one a program is still writing.
inline bool line_ended_for_good(std::string_view bytes, const LineSpan& line) {
  return line.text_end + 1 < bytes.size() && bytes[line.text_end] == '\r';
}

}  // namespace mail2ren
