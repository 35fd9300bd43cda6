#pragma once
// A count of the work done that the console shows while the work goes on.

namespace mail2ren {

class Progress {
 public:
  virtual ~Progress() = default;

  /// Counts one more.
  virtual void advance() = 0;
  /// Shows the count at hand at the start of the console row, when it is
  /// not shown yet, so that a line printed now follows it.
  virtual void show() = 0;
  /// The work is done, or stopped: what is to stay on the console stays.
  virtual void finish() { show(); }
  virtual int value() const = 0;
};

}  // namespace mail2ren
