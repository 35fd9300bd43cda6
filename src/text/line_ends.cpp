#include "text/line_ends.h"

namespace mail2ren {

void append_line_text(std::string_view raw, std::string& to) {
  for (;;) {
    const std::size_t nul = raw.find('\0');
    to.append(raw.substr(0, nul));
    if (nul == std::string_view::npos) return;
    raw.remove_prefix(nul + 1);
  }
}

}  // namespace mail2ren
