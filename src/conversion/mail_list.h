#pragma once
// What the conversion takes its mails from: the folder's mail list, one mail
// after another, each with its message file open. The store makes one from a
// box file; the conversion knows nothing of how mails are kept.

#include "lines/line_files.h"
#include "text/bytes.h"

namespace mail2ren {

struct ListedMail {
  SjisString name;  ///< the message name, as the purge will look for it
  bool marked = false;
  LineReader message;
};

class MailList {
 public:
  virtual ~MailList() = default;
  /// True when no more mail follows.
  virtual bool at_end() const = 0;
  /// The next mail, its message file open for reading. Raises when its entry
  /// cannot be read or its message file cannot be opened.
  virtual ListedMail next_mail() = 0;
};

}  // namespace mail2ren
