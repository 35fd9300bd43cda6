#pragma once
// The report of a failure that no recovery takes, as the dialogue and the
// commands show it.

#include <string>

#include "console/console.h"

namespace mail2ren {

/// Two lines: "mail2ren [<line>行]:エラー[<number>]", then the error's message
/// with `detail` (the file name, say) after it; starts on a line of its own.
void print_failure_report(Console& console, int number, unsigned line, const std::string& detail);

}  // namespace mail2ren
