// The console's encoding on POSIX: the locale and the environment decide.

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/console_encoding.h"
#include "platform/cp932_posix.h"

namespace mail2ren {

std::optional<ConsoleEncodingChoice> system_console_encoding(std::optional<ConsoleEncoding> option) {
  EncodingSources sources = locale_encoding_sources();
  sources.option = option;
  const char* variable = std::getenv("MAIL2REN_ENCODING");
  if (variable != nullptr) sources.variable = variable;
  return decide_console_encoding(sources);
}

bool write_standard_output(std::string_view cp932_text, ConsoleEncoding encoding) {
  const std::string bytes = cp932_to_encoding(cp932_text, encoding);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace mail2ren
