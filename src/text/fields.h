#pragma once
// Fitting header values into the fixed widths of a card record.

#include <string_view>

#include "text/bytes.h"

namespace mail2ren {

/// s cut to at most `width` bytes, never through a double-byte character: a
/// character that would be split is replaced by one space.
SjisString CUTS(std::string_view s, int width);

/// A display name taken out of its double quotes (and the spaces around
/// them); a name without quotes comes back unchanged.
SjisString UNQUOTE(std::string_view s);

}  // namespace mail2ren
