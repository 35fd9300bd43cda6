#include "text/line_ends.h"

#include <algorithm>
#include <cstring>

namespace mail2ren {

std::optional<LineSpan> find_line_end(std::string_view bytes, std::size_t begin, bool file_ends) {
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

void append_line_text(std::string_view raw, std::string& to) {
  for (;;) {
    const std::size_t nul = raw.find('\0');
    to.append(raw.substr(0, nul));
    if (nul == std::string_view::npos) return;
    raw.remove_prefix(nul + 1);
  }
}

}  // namespace mail2ren
