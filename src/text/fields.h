#pragma once
// Fitting header values into the fixed widths of a card record.

#include <cstddef>
#include <string_view>

#include "text/bytes.h"

namespace mail2ren {

/// s cut to at most `width` bytes, never through a double-byte character: a
/// character that would be split is replaced by one space.
SjisString CUTS(std::string_view s, int width);

/// What CUTS(s, width) gives, without a copy: the bytes of `s` it keeps,
/// and whether one space follows them (for the split character).
struct WidthCut {
  std::string_view kept;
  bool space = false;
  std::size_t size() const { return kept.size() + (space ? 1 : 0); }
};
WidthCut cut_to_width(std::string_view s, int width);

/// CUTS(s, width) written over `out`, which keeps its room: the header
/// values of every mail are fitted this way.
void assign_cut(SjisString& out, std::string_view s, int width);

/// A display name taken out of its double quotes (and the spaces around
/// them); a name without quotes comes back unchanged.
SjisString UNQUOTE(std::string_view s);

}  // namespace mail2ren
