#pragma once
// What check says of each problem the store's reading finds, and of each
// folder, in the language of the commands.

#include <cstddef>

#include "driver/language.h"
#include "store/folder_check.h"

namespace mail2ren {

/// What a problem means for the conversion, as check shows it after the
/// entry: the cause, and the message file and its line where one is
/// concerned.
SjisString problem_cause(const MailProblem& problem, Language language);

/// A folder's summary line after its problems: `label`, the mails read and
/// how many problems were found.
SjisString check_summary(const SjisString& label, int mails, std::size_t problems, Language language);

}  // namespace mail2ren
