#pragma once
// The subject keyword that groups the mails of one conversation.

#include <string_view>

#include "text/bytes.h"

namespace mail2ren {

/// The subject without its list tag (in the folders "fpr", "ariadnet" and
/// "almail" only) and reply prefixes, cut to 50 bytes, folded to half-width
/// lower case, followed by two spaces.
SjisString normalise_subject(std::string_view keyword, std::string_view folder_title);
/// normalise_subject into `folded`, which keeps its room from one mail to
/// the next.
void normalise_subject(std::string_view keyword, std::string_view folder_title, SjisString& folded);

}  // namespace mail2ren
