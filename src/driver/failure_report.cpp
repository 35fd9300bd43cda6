#include "driver/failure_report.h"

#include "text/failure.h"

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

}  // namespace mail2ren
