#include "driver/language.h"

#include "text/failure.h"

namespace mail2ren {

Language language_of(const ConsoleEncodingChoice& console) {
  return console.shows_japanese ? Language::japanese : Language::english;
}

std::string error_message_in(Language language, int number) {
  if (language == Language::japanese) return error_message(number);
  switch (number) {
    case error::illegal_argument: return "invalid value";
    case error::overflow: return "number too large";
    case error::out_of_memory: return "out of memory";
    case error::out_of_range: return "more than can be handled (50 folders; 100 lines up to [Mails] for a purge)";
    case error::system_failure: return "system error";
    case error::bad_file_number: return "bad file number";
    case error::file_already_open: return "file already open";
    case error::device_failure: return "device input/output error";
    case error::read_past_end: return "the file ends too early";
    case error::bad_file_name: return "bad file name or path";
    case error::disk_full: return "disk full";
    case error::file_not_found: return "file not found";
    case error::file_exists: return "file already exists";
    case error::cannot_create: return "cannot create the file";
    case error::too_many_files: return "too many open files";
    case error::unreadable_medium: return "cannot read the disk";
    case error::drive_not_ready: return "drive not ready";
    case error::write_protected: return "write-protected";
    case error::access_denied: return "access denied (in use, or no permission)";
    default: return error_message(number);
  }
}

}  // namespace mail2ren
