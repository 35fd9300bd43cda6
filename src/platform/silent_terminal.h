#pragma once
// A terminal that shows nothing and reads nothing: where a front end has
// no screen for what a pass would show, and the base of a test's terminal
// that notes only the calls it is about.

#include <optional>
#include <string_view>

#include "platform/terminal.h"

namespace mail2ren {

class SilentTerminal : public Terminal {
 public:
  void write(std::string_view) override {}
  void end_line() override {}
  void return_to_column_0() override {}
  void set_colour(int) override {}
  void beep() override {}
  void flush() override {}
  std::optional<unsigned char> read_key() override { return std::nullopt; }
  std::optional<SjisString> read_line() override { return std::nullopt; }
  void discard_typeahead() override {}
  void write_error_line(std::string_view) override {}
  bool echoes_input() const override { return false; }
  bool is_interactive() const override { return false; }
};

}  // namespace mail2ren
