#pragma once
// A count shown at the start of the console row, each value over the last.

#include <chrono>

#include "console/console.h"
#include "console/progress.h"

namespace mail2ren {

/// On a screen the count is drawn at most about 30 times a second, which is
/// all an eye can follow and keeps the console from costing more than the
/// work; show() draws the value at hand before a line is printed after it,
/// and at the end. On a pipe every value is written.
class InPlaceCounter final : public Progress {
 public:
  explicit InPlaceCounter(Console& console)
      : console_(console), throttled_(console.terminal().is_interactive()) {}

  int value() const override { return value_; }

  /// Counts one more and draws it, unless the last drawing was too recent.
  void advance() override {
    ++value_;
    drawn_ = false;
    if (throttled_) {
      auto now = std::chrono::steady_clock::now();
      if (now - last_draw_ < interval) return;
      last_draw_ = now;
    }
    draw();
  }

  /// Draws the value at hand, if it is not on the screen yet.
  void show() override {
    if (!drawn_) draw();
  }

 private:
  static constexpr std::chrono::milliseconds interval{33};

  void draw() {
    // The row is asked afresh each time: once a report has ended a line, the
    // counting goes on at the start of the next row.
    console_.console_home_column(console_.console_row());
    console_.console_print_number(value_);
    drawn_ = true;
    // A screen shows the count as it is drawn, not when the console's buffer
    // happens to fill; a pipe takes the values in large blocks.
    if (throttled_) console_.flush();
  }

  Console& console_;
  const bool throttled_;
  int value_ = 0;
  bool drawn_ = true;
  std::chrono::steady_clock::time_point last_draw_{};
};

}  // namespace mail2ren
