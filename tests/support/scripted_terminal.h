#pragma once
// A terminal for tests: records every byte the console writes (with readable
// marks for colours and line moves) and answers from a script.

#include <deque>
#include <string>

#include "platform/terminal.h"

namespace mail2ren::testing {

class ScriptedTerminal final : public Terminal {
 public:
  /// `input` is what the user types: read_key takes one byte, read_line a
  /// line up to "\n".
  explicit ScriptedTerminal(std::string input = {}, bool echoes = false)
      : input_(std::move(input)), echoes_(echoes) {}

  /// Everything written: text as it stands, "\n" for a line end, "\r" for a
  /// return to column 0, "{cN}" for colour N, "{beep}".
  const std::string& output() const { return output_; }
  void clear_output() { output_.clear(); }

  void write(std::string_view text) override { output_.append(text); }
  void end_line() override { output_ += '\n'; }
  void return_to_column_0() override { output_ += '\r'; }
  void set_colour(int palette) override { output_ += "{c" + std::to_string(palette) + "}"; }
  void beep() override { output_ += "{beep}"; }
  void flush() override {}

  std::optional<unsigned char> read_key() override {
    if (position_ >= input_.size()) return std::nullopt;
    return static_cast<unsigned char>(input_[position_++]);
  }
  std::optional<SjisString> read_line() override {
    if (position_ >= input_.size()) return std::nullopt;
    std::size_t end = input_.find('\n', position_);
    if (end == std::string::npos) end = input_.size();
    std::string line = input_.substr(position_, end - position_);
    position_ = end + 1;
    return line;
  }
  void discard_typeahead() override {}
  void write_error_line(std::string_view text) override {
    errors_.append(text);
    errors_ += '\n';
  }
  /// Every line written to the standard error, each with "\n".
  const std::string& errors() const { return errors_; }
  bool echoes_input() const override { return echoes_; }
  bool is_interactive() const override { return false; }

 private:
  std::string input_;
  std::size_t position_ = 0;
  bool echoes_;
  std::string output_;
  std::string errors_;
};

}  // namespace mail2ren::testing
