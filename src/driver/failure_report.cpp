#include "driver/failure_report.h"

#include <new>

#include "platform/file_system.h"
#include "platform/stop_signals.h"
#include "text/display.h"

namespace mail2ren {
namespace {

constexpr std::string_view error_place_end = "\x8Ds]:\x83G\x83\x89\x81[[";  // 行]:エラー[

}  // namespace

void print_failure_report(Console& console, int number, unsigned line, const std::string& detail) {
  console.finish_line();
  console.console_print("mail2ren [" + std::to_string(line) + SjisString(error_place_end) + std::to_string(number) + "]",
                        true);
  SjisString message = error_message(number);
  if (!detail.empty()) message += (message.empty() ? "" : ": ") + detail;
  console.console_print(message, true);
}

SjisString failure_line(const Failure& failure) {
  SjisString line = "mail2ren: ";
  const std::string& file = failure.file().empty() ? failure.detail() : failure.file();
  if (!file.empty()) line += caret_notation(shown_file_name(file)) + ": ";
  return line + error_message(failure.number());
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
