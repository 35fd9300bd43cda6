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

namespace {

/// The file at hand (or what the detail names) and the cause.
SjisString place_and_cause(const Failure& failure, Language language) {
  const std::string& file = failure.file().empty() ? failure.detail() : failure.file();
  return (file.empty() ? SjisString() : caret_notation(shown_file_name(file)) + ": ") +
         error_message_in(language, failure.number());
}

constexpr Words lf_note = {
    // （行末が CR LF でなく LF です: テキストモードでコピーしましたか？）
    "\x81i\x8Ds\x96\x96\x82\xAA CR LF \x82\xC5\x82\xC8\x82\xAD LF \x82\xC5\x82\xB7: \x83\x65\x83L\x83X"
    "\x83g\x83\x82\x81[\x83h\x82\xC5\x83R\x83s\x81[\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x82\xA9\x81H\x81j",
    " (lines end in LF, not CR LF: copied in text mode?)"};

/// Whether the file at hand has lines ending in LF alone.
bool at_lf_file(const Failure& failure, LineFiles& files) {
  return !failure.file().empty() && lines_end_in_lf(files, failure.file());
}

}  // namespace

SjisString failure_line(const Failure& failure) { return "mail2ren: " + place_and_cause(failure, Language::japanese); }

SjisString failure_line(const Failure& failure, Language language) {
  return "mail2ren: " + place_and_cause(failure, language);
}

SjisString failure_line(const Failure& failure, LineFiles& files) {
  // The dialogue's own line: its message as the dialogue gives it on every
  // console, the diagnosis in English beside it.
  SjisString line = failure_line(failure);
  if (at_lf_file(failure, files)) line += SjisString(lf_note.english);
  return line;
}

SjisString failure_cause(const Failure& failure, LineFiles& files, Language language) {
  SjisString cause = place_and_cause(failure, language);
  if (at_lf_file(failure, files)) cause += SjisString(lf_note.in(language));
  return cause;
}

SjisString command_failure_line(std::string_view command, std::string_view folder, const Failure& failure,
                                Language language) {
  SjisString line = "mail2ren: " + SjisString(command) + ": ";
  if (!folder.empty()) line += SjisString(folder) + ": ";
  if (!failure.file().empty()) {
    line += caret_notation(shown_file_name(failure.file()));
    if (failure.line() > 0) line += ":" + std::to_string(failure.line());
    line += ": ";
  }
  if (!failure.detail().empty() && failure.detail() != failure.file())
    line += caret_notation(shown_file_name(failure.detail())) + ": ";
  line += (language == Language::japanese ? SjisString(error_word) : SjisString("error")) + "[" +
          std::to_string(failure.number()) + "]";
  const SjisString message = error_message_in(language, failure.number());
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
