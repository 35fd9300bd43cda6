#pragma once
// What the commands show: their results on standard output, one whole line
// each, for a person or a script; the error reports, the conversion's notes
// and, on a terminal, a progress bar on standard error. Both go through the
// platform's terminals, so the console encoding applies to every byte.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/progress.h"
#include "driver/language.h"
#include "platform/silent_terminal.h"
#include "platform/terminal.h"
#include "text/display.h"
#include "text/failure.h"

namespace mail2ren {

/// The folder as every line about it names it: "3 <title> work.box".
SjisString folder_label(int number, std::string_view title, std::string_view box_file_name);

/// Mails done of the total and the rate, drawn over itself at the start of
/// one row of a terminal, a few times a second; on a pipe it draws nothing.
/// show() clears it and puts the mail's number at the start of the row,
/// where the conversion's notes about that mail follow as in the dialogue.
class ProgressBar final : public Progress {
 public:
  using Clock = std::chrono::steady_clock;

  /// `now` tells the time (the tests set their own).
  ProgressBar(Console& console, SjisString label, int total, Clock::time_point (*now)() = &Clock::now);

  void advance() override;
  void show() override;
  void finish() override { hide(); }
  int value() const override { return value_; }

  /// Takes the bar off the screen until the next drawing.
  void hide();

 private:
  void draw(Clock::time_point now);

  Console& console_;
  const SjisString label_;
  const int total_;
  Clock::time_point (*const now_)();
  const bool drawn_on_screen_;
  const Clock::time_point start_;
  Clock::time_point last_draw_{};
  bool due_ = true;  // drawn at the next mail, however recent the last drawing
  int value_ = 0;
  bool number_shown_ = true;
  std::size_t bar_width_ = 0;  // of the bar on the screen now, 0 for none
};

class CommandOutput {
 public:
  /// `language` is that of everything the command says.
  CommandOutput(Terminal& out, Terminal& err, Language language = Language::english);

  Language language() const { return language_; }
  CommandOutput(const CommandOutput&) = delete;
  CommandOutput& operator=(const CommandOutput&) = delete;

  /// One line on standard output, shown at once.
  void result_line(std::string_view line);
  /// One line on standard error, on a row of its own.
  void error_line(std::string_view line);

  /// True when standard error is a terminal a person watches.
  bool shows_progress() const { return err_.is_interactive(); }
  /// A new progress bar for one folder, in place of the one before.
  ProgressBar& start_progress(SjisString label, int total);

  /// The console of standard error, for the conversion's notes.
  Console& error_console() { return err_console_; }
  /// A console that shows nothing, for counts that no one is to see.
  Console& silent_console() { return silent_console_; }

  /// The folder that the command works on now, for its failure line; empty
  /// between folders.
  void set_folder_at_hand(SjisString label) { folder_at_hand_ = std::move(label); }
  const SjisString& folder_at_hand() const { return folder_at_hand_; }
  /// "mail2ren: <file>: <cause>" on standard error, for a store that
  /// cannot be read or a directory that cannot be entered.
  void report_unusable(const Failure& failure);

  void flush();

 private:
  /// Before anything goes to standard output: the bar off standard error
  /// and what stands there written out, so that the two never mix on a
  /// screen.
  void settle_error_stream();

  Terminal& out_;
  Terminal& err_;
  Console err_console_;
  SilentTerminal silent_;
  Console silent_console_;
  std::optional<ProgressBar> progress_;
  SjisString folder_at_hand_;
  const Language language_;
};

}  // namespace mail2ren
