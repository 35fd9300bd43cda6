#pragma once
// The report of a failure that no recovery takes, as the dialogue and the
// commands show it, and the exit status it ends the program with.

#include <functional>
#include <string>

#include "console/console.h"
#include "driver/language.h"
#include "lines/line_files.h"
#include "text/failure.h"

namespace mail2ren {

/// Two lines: "mail2ren [<line>行]:エラー[<number>]", then the error's message
/// with `detail` (the file name, say) after it; starts on a line of its own.
void print_failure_report(Console& console, int number, unsigned line, const std::string& detail);

/// The standard-error line of a failure that stops the program before any
/// work: "mail2ren: ", the file at hand as the platform spells it (or, when
/// the failure is at no file, what its detail names), and the cause.
/// Control bytes of a name, which may come from the profile, are shown as
/// caret pairs ("^[" for ESC), so that none of them reaches the terminal.
SjisString failure_line(const Failure& failure);
/// The same, its cause in `language`.
SjisString failure_line(const Failure& failure, Language language);
/// The same, with what the file at hand shows of the cause: its lines
/// ending in LF alone, say.
SjisString failure_line(const Failure& failure, LineFiles& files);
/// A command's version of the line, without its "mail2ren: ": the file and
/// the cause, in `language`.
SjisString failure_cause(const Failure& failure, LineFiles& files, Language language);

/// The standard-error line of a failure that ends a command: "mail2ren:
/// <command>: ", the folder at hand ("3 <title> work.box", when there is
/// one), the file at hand as the platform spells it with its line, the
/// detail where it says more than the file, then "エラー[<number>]" and the
/// message.
SjisString command_failure_line(std::string_view command, std::string_view folder, const Failure& failure,
                                Language language);

/// Runs `body` and returns its exit status, or the status of what it raised:
/// 128+N for stop signal N, 1 when the input ended, and for a failure
/// (running out of memory included) what `report` returns after telling it.
int exit_status_of(const std::function<int()>& body, const std::function<int(const Failure&)>& report);

}  // namespace mail2ren
