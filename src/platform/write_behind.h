#pragma once
// When a long file that is written once from start to end hands its bytes
// to the device, and when the system may let the pages behind go.
//
// A card file of a large folder runs to gigabytes. Left to itself, the
// system keeps every page of it in memory until it is written back, so
// the file's pages crowd out the folder's mails that are still to be read,
// and each page the file takes is a page of memory not used for a while,
// which costs far more to fill than one just given back. Handing the bytes
// over as they come and letting the pages go once they are well behind
// keeps what follows a file's first 256 MB to a few megabytes of memory,
// whose pages are used again and again. Those first 256 MB, and a smaller
// file, are left to the system: the cache takes them without trouble, and
// handing them over would only move the system's own later work into the
// program's time. Both are only advice to the system: the bytes are in the
// file as soon as they are written, and a failure of the device still
// reaches the sync that waits for them.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace mail2ren {

class WriteBehind {
 public:
  /// What a writer leaves to the system before it takes steps for what
  /// follows: at 20,000 mails (a card file of 79 MB) the steps cost more
  /// than they saved, and so did handing over these first bytes at once
  /// at 100,000 (388 MB).
  static constexpr std::uint64_t first_step_after = std::uint64_t{256} << 20;
  /// The bytes written between two steps after that.
  static constexpr std::uint64_t step_size = std::uint64_t{1} << 20;
  /// How far behind the end of what is written pages are let go: far enough
  /// for the device to have taken them.
  static constexpr std::uint64_t lag = std::uint64_t{16} << 20;

  struct Range {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    bool operator==(const Range&) const = default;
  };
  struct Step {
    Range hand_over;  ///< to be written back now, without waiting
    Range let_go;     ///< whose pages may leave memory; empty for none
  };

  /// Notes `n` bytes written; true when a step is due. Only the bytes past
  /// the writer's first first_step_after are counted for the steps.
  bool wrote(std::size_t n) {
    const std::uint64_t before = written_;
    written_ += n;
    if (written_ <= first_step_after) return false;
    unsent_ += written_ - std::max(before, first_step_after);
    return unsent_ >= step_size;
  }

  /// The step due once what is written ends at `end`.
  Step step_at(std::uint64_t end) {
    Step step;
    const std::uint64_t from = end - std::min(end, unsent_);
    unsent_ = 0;
    step.hand_over = {from, end - from};
    // The pages before this writer's first step are not its own to let go.
    if (!let_go_to_) let_go_to_ = from;
    if (end >= lag && end - lag > *let_go_to_) {
      step.let_go = {*let_go_to_, end - lag - *let_go_to_};
      let_go_to_ = end - lag;
    }
    return step;
  }

  /// The file was cut or its position moved: the steps begin again from
  /// the next write.
  void restart() {
    unsent_ = 0;
    written_ = 0;
    let_go_to_.reset();
  }

 private:
  std::uint64_t unsent_ = 0;
  std::uint64_t written_ = 0;
  std::optional<std::uint64_t> let_go_to_;
};

}  // namespace mail2ren
