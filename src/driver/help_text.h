#pragma once
// The texts of --help and --version.

#include <string_view>

#include "platform/console_encoding.h"

namespace mail2ren {

/// The --help text in CP932: Japanese when the console shows Japanese,
/// English otherwise. Both list the options, the exit statuses and where to
/// start the program.
std::string_view help_text(const ConsoleEncodingChoice& console);
/// The --version line.
std::string_view version_text();

}  // namespace mail2ren
