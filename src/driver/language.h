#pragma once
// The language of everything the program says beyond the dialogue (the
// commands' help, usage errors, results, summaries and notices): Japanese
// when the console shows Japanese, English otherwise. The dialogue speaks
// Japanese on every console.

#include <string>
#include <string_view>

#include "platform/console_encoding.h"

namespace mail2ren {

enum class Language { japanese, english };

Language language_of(const ConsoleEncodingChoice& console);

/// One text in both languages; the Japanese in CP932.
struct Words {
  std::string_view japanese;
  std::string_view english;
  std::string_view in(Language language) const { return language == Language::japanese ? japanese : english; }
};

/// The message of error `number` in `language` (CP932 for Japanese).
std::string error_message_in(Language language, int number);

}  // namespace mail2ren
