#include "driver/failure_report.h"

#include <new>

#include "platform/file_system.h"
#include "platform/stop_signals.h"
#include "store/catalogue.h"
#include "text/display.h"

namespace mail2ren {
namespace {

constexpr std::string_view error_place_end = "\x8Ds]:\x83G\x83\x89\x81[[";  // 行]:エラー[
constexpr std::string_view error_word = "\x83G\x83\x89\x81[";                    // エラー

}  // namespace

void print_failure_report(Console& console, int number, unsigned line, const std::string& detail) {
  console.finish_line();
  console.console_print("mail2ren [" + std::to_string(line) + SjisString(error_place_end) + std::to_string(number) + "]",
                        true);
  SjisString message = error_message(number);
  if (!detail.empty()) message += (message.empty() ? "" : ": ") + detail;
  console.console_print(message, true);
}

SjisString failure_cause(const Failure& failure) {
  const std::string& file = failure.file().empty() ? failure.detail() : failure.file();
  return (file.empty() ? SjisString() : caret_notation(shown_file_name(file)) + ": ") + error_message(failure.number());
}

SjisString failure_cause(const Failure& failure, LineFiles& files) {
  SjisString cause = failure_cause(failure);
  if (!failure.file().empty() && lines_end_in_lf(files, failure.file()))
    cause += " (lines end in LF, not CR LF: copied in text mode?)";
  return cause;
}

SjisString failure_line(const Failure& failure) { return "mail2ren: " + failure_cause(failure); }

SjisString failure_line(const Failure& failure, LineFiles& files) { return "mail2ren: " + failure_cause(failure, files); }

SjisString command_failure_line(std::string_view command, std::string_view folder, const Failure& failure) {
  SjisString line = "mail2ren: " + SjisString(command) + ": ";
  if (!folder.empty()) line += SjisString(folder) + ": ";
  if (!failure.file().empty()) {
    line += caret_notation(shown_file_name(failure.file()));
    if (failure.line() > 0) line += ":" + std::to_string(failure.line());
    line += ": ";
  }
  if (!failure.detail().empty() && failure.detail() != failure.file())
    line += caret_notation(shown_file_name(failure.detail())) + ": ";
  line += SjisString(error_word) + "[" + std::to_string(failure.number()) + "]";
  const SjisString message = error_message(failure.number());
  if (!message.empty()) line += " " + message;
  return line;
}

int exit_status_of(const std::function<int()>& body, const std::function<int(const Failure&)>& report) {
  try {
    return body();
  } catch (const StopRequested& stop) {
    return 128 + stop.signal;
  } catch (const InputClosed&) {
    return 1;
  } catch (const Failure& failure) {
    return report(failure);
  } catch (const std::bad_alloc&) {
    return report(Failure(error::out_of_memory, {}));
  }
}

}  // namespace mail2ren
