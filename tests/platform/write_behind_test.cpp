#include "platform/write_behind.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace mail2ren {
namespace {

constexpr std::uint64_t MB = std::uint64_t{1} << 20;

/// The steps of a file written from `start` on in pieces of `piece` bytes,
/// `pieces` of them, as the file asks for them.
struct Written {
  std::uint64_t end;
  std::vector<WriteBehind::Step> steps;
  std::vector<std::uint64_t> ends;  // where the file ended at each step
};

Written write_pieces(WriteBehind& behind, std::uint64_t start, std::uint64_t piece, int pieces) {
  Written w{start, {}, {}};
  for (int i = 0; i < pieces; ++i) {
    w.end += piece;
    if (behind.wrote(piece)) {
      w.steps.push_back(behind.step_at(w.end));
      w.ends.push_back(w.end);
    }
  }
  return w;
}

TEST(WriteBehind, HandsOverEveryBytePastTheFirstMegabytesOnceAndLetsGoOnlyWhatLiesFarBehind) {
  struct Case {
    const char* what;
    std::uint64_t start;
    std::uint64_t piece;
    int pieces;
  };
  const Case cases[] = {
      {"a new file in the card writer's blocks", 0, 256 * 1024, 2000},
      {"a file appended to, in pieces that do not divide a megabyte", 7 * MB + 123, 100000, 5000},
      {"pieces larger than a step", 0, 3 * MB + 1, 150},
  };
  for (const Case& c : cases) {
    WriteBehind behind;
    const Written w = write_pieces(behind, c.start, c.piece, c.pieces);
    ASSERT_FALSE(w.steps.empty()) << c.what;
    // What the writer's first bytes leave to the system is never asked about.
    std::uint64_t handed = c.start + WriteBehind::first_step_after;
    std::uint64_t let_go = c.start + WriteBehind::first_step_after;
    for (std::size_t i = 0; i < w.steps.size(); ++i) {
      const WriteBehind::Step& s = w.steps[i];
      EXPECT_EQ(s.hand_over.offset, handed) << c.what << ", step " << i;
      EXPECT_GE(s.hand_over.length, WriteBehind::step_size) << c.what << ", step " << i;
      handed += s.hand_over.length;
      EXPECT_EQ(handed, w.ends[i]) << c.what << ", step " << i;
      if (s.let_go.length == 0) continue;
      EXPECT_EQ(s.let_go.offset, let_go) << c.what << ", step " << i;
      let_go += s.let_go.length;
      EXPECT_EQ(let_go + WriteBehind::lag, w.ends[i]) << c.what << ", step " << i;
    }
    // Far enough along, the pages behind have been let go up to the lag.
    EXPECT_EQ(let_go, w.ends.back() - WriteBehind::lag) << c.what;
  }
}

TEST(WriteBehind, AFileThatTheCacheTakesWithoutTroubleIsNeverAskedAbout) {
  WriteBehind behind;
  const Written w = write_pieces(behind, 0, MB, static_cast<int>(WriteBehind::first_step_after / MB) - 1);
  EXPECT_TRUE(w.steps.empty());
}

TEST(WriteBehind, AfterACutTheStepsBeginAgainAndNothingBeforeTheCutIsLetGoTwice) {
  WriteBehind behind;
  const Written first = write_pieces(behind, 0, MB, 300);
  ASSERT_GT(first.steps.back().let_go.length, 0u);
  // Cut back to 280 MB, behind what was let go, and written on from there.
  behind.restart();
  const Written again = write_pieces(behind, 280 * MB, MB, 300);
  ASSERT_FALSE(again.steps.empty());
  EXPECT_EQ(again.steps.front().hand_over, (WriteBehind::Range{280 * MB + WriteBehind::first_step_after, MB}));
  for (const WriteBehind::Step& s : again.steps) {
    if (s.let_go.length > 0) {
      EXPECT_GE(s.let_go.offset, 280 * MB + WriteBehind::first_step_after);
    }
  }
  EXPECT_EQ(again.steps.back().let_go.offset + again.steps.back().let_go.length, again.end - WriteBehind::lag);
}

}  // namespace
}  // namespace mail2ren
