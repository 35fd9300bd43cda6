#pragma once
// What lives for one mail: the header values that its card record is made of.

#include "text/bytes.h"

namespace mail2ren {

struct HeaderRecord {
  SjisString to;               ///< "To", fitted to 60 bytes
  SjisString subject;          ///< "Subject" as received
  SjisString subject_keyword;  ///< the normalised subject, ending in two spaces
  SjisString from;             ///< "From"
  SjisString sender;           ///< "Sender"
  SjisString message_id;       ///< "Message-Id" up to its first ">", at most 54 bytes
  SjisString references;       ///< "References" or "In-Reply-To", as message_id
  SjisString cc;               ///< "Cc", fitted to 55 bytes
  SjisString marked;           ///< "＠MARKED" when the index flag is "C"
  SjisString local_date;       ///< the date as sent, with its zone
  SjisString jst_date;         ///< the same moment in JST, YYYY/MM/DD HH:MM:SS
  SjisString title_date;       ///< the JST date as YY/MM/DD

  /// Empties every value for the next mail; the strings keep their room.
  void clear() {
    for (SjisString* value : {&to, &subject, &subject_keyword, &from, &sender, &message_id, &references, &cc, &marked,
                              &local_date, &jst_date, &title_date})
      value->clear();
  }
};

/// "＠MARKED": the value of `marked` for a mail flagged "C".
inline constexpr std::string_view marked_value = "\x81\x97MARKED";

}  // namespace mail2ren
