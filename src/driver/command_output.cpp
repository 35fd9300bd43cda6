/*
 * Keeps results on standard output and reports, notes and a progress bar on standard error from
 * mixing when both streams reach one screen. Before a line goes to either stream, the other is
 * flushed, the bar is blanked out and an unfinished row on standard error is ended. The bar counts
 * every mail but redraws at a limited pace, and it remembers the width it takes on the screen so
 * that it can be erased again.
 */
#include "driver/command_output.h"

#include <algorithm>
#include <string>

#include "driver/failure_report.h"
#include "platform/file_system.h"
#include "text/fields.h"

namespace mail2ren {
namespace {

constexpr std::string_view mails_unit = "\x92\xCA";               // 通
constexpr std::string_view rate_unit = "\x92\xCA/\x95\x62";        // 通/秒
constexpr std::chrono::milliseconds redraw_interval{100};
// A rate from the first moments of a folder says nothing yet.
constexpr std::chrono::milliseconds first_rate_after{500};
// The bar stays within one row of the console, whatever the title.
constexpr int widest_bar = Console::columns - 1;
constexpr int widest_label = 40;

}  // namespace

SjisString folder_label(int number, std::string_view title, std::string_view box_file_name) {
  return std::to_string(number) + " <" + caret_notation(title) + "> " + caret_notation(box_file_name);
}

// The progress bar.

ProgressBar::ProgressBar(Console& console, SjisString label, int total, Clock::time_point (*now)())
    : console_(console),
      label_(CUTS(label, widest_label)),
      total_(total),
      now_(now),
      drawn_on_screen_(console.terminal().is_interactive()),
      start_(now()) {}

void ProgressBar::advance() {
  ++value_;
  number_shown_ = false;
  if (!drawn_on_screen_) return;
  const Clock::time_point now = now_();
  // With 100 ms between drawings, a bar drawn at 0 ms skips the mails at 40 and 99 ms and draws at
  // one at 100 ms; value_ has counted them all the same. due_ overrides the wait for the first
  // mail and for the first one after a bar was hidden.
  if (!due_ && now - last_draw_ < redraw_interval) return;
  draw(now);
}

void ProgressBar::draw(Clock::time_point now) {
  last_draw_ = now;
  due_ = false;
  SjisString bar = label_ + "  " + std::to_string(value_) + "/" + std::to_string(total_) + " " + SjisString(mails_unit);
  const auto elapsed = now - start_;
  if (elapsed >= first_rate_after) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    // The mean rate since the bar was made, cut to a whole number: 100 mails in 3 seconds show 33.
    bar += "  " + std::to_string(static_cast<long>(value_ / seconds)) + " " + SjisString(rate_unit);
  }
  bar = CUTS(bar, widest_bar);
  Terminal& terminal = console_.terminal();
  terminal.return_to_column_0();
  terminal.write(bar);
  // What is left of a longer bar before it goes.
  if (bar.size() < bar_width_) terminal.write(std::string(bar_width_ - bar.size(), ' '));
  bar_width_ = std::max(bar_width_, bar.size());
  terminal.flush();
}

void ProgressBar::hide() {
  if (bar_width_ == 0) return;
  Terminal& terminal = console_.terminal();
  terminal.return_to_column_0();
  terminal.write(std::string(bar_width_, ' '));
  terminal.return_to_column_0();
  bar_width_ = 0;
  // Drawn again at the next mail, not a moment later.
  due_ = true;
}

void ProgressBar::show() {
  hide();
  // number_shown_ starts true and advance() clears it, so the number is printed once per mail and
  // not before the first. A repeated call for the same mail still takes the bar off.
  if (number_shown_) return;
  console_.console_home_column(console_.console_row());
  console_.console_print_number(value_);
  number_shown_ = true;
}

// The two streams.

CommandOutput::CommandOutput(Terminal& out, Terminal& err, Language language)
    : out_(out), err_(err), err_console_(err), silent_console_(silent_), language_(language) {}

void CommandOutput::settle_error_stream() {
  if (progress_) progress_->hide();
  err_console_.finish_line();
  err_.flush();
}

void CommandOutput::result_line(std::string_view line) {
  settle_error_stream();
  out_.write(line);
  out_.end_line();
  out_.flush();
}

void CommandOutput::error_line(std::string_view line) {
  out_.flush();
  if (progress_) progress_->hide();
  err_console_.finish_line();
  err_.write(line);
  err_.end_line();
  err_.flush();
}

ProgressBar& CommandOutput::start_progress(SjisString label, int total) {
  // The old bar must go while its width is known: emplace() destroys it, and the new one starts at
  // width 0 and would leave it on the screen. A reference from an earlier call is dangling after
  // this.
  if (progress_) progress_->hide();
  return progress_.emplace(err_console_, std::move(label), total);
}

void CommandOutput::report_unusable(const Failure& failure) { error_line(failure_line(failure, language_)); }

void CommandOutput::flush() {
  settle_error_stream();
  out_.flush();
}

}  // namespace mail2ren
