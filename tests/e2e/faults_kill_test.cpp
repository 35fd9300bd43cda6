// Kills at random moments of a conversion and a purge.

#include <gtest/gtest.h>

#include "e2e/faults_support.h"

namespace mail2ren::e2e {
namespace {

using namespace faults;

TEST(Faults, KillsAtRandomMomentsOfConversionAndPurgeOfALargeFolder) {
  REQUIRE_NATIVE_PROGRAM();
  const int mails = scaled(400, 2000);
  const int kills = scaled(16, 220);
  const World w = make_world(mails, 6);
  Tally t("SIGKILL during conversion and purge");
  const std::string input = "1\nout\ny99\n";

  // How long a whole conversion and purge takes here.
  double whole_ms = 0;
  {
    AlMailDir dir;
    w.lay_out(dir);
    auto start = Clock::now();
    Child child(dir.root(), {program_path()});
    child.send(input);
    RunResult r = child.wait(120000);
    whole_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    ASSERT_EQ(r.status, 0);
  }

  std::mt19937 random(20261220);
  // Rounds in which the program ended before its kill do not count.
  for (int round = 0; t.faults < kills && round < 3 * kills; ++round) {
    const std::string context = "round " + std::to_string(round);
    AlMailDir dir;
    w.lay_out(dir);
    int delay_us = std::uniform_int_distribution<int>(0, static_cast<int>(whole_ms * 1000))(random);
    Child child(dir.root(), {program_path()});
    child.send(input);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
    bool killed = !child.has_ended();
    if (killed) child.kill(SIGKILL);
    RunResult r = child.wait(120000);
    State s = check_invariants(dir, w, t, context);
    if (!killed) {
      check_ending(r, s, w, t, context);
      ++t.kinds["ended before the kill"];
      continue;
    }
    ++t.faults;
    if (s.box_unchanged && s.complete_records < w.mails.size())
      ++t.kinds["killed while converting"];
    else if (s.box_unchanged)
      ++t.kinds["killed before the box file was replaced"];
    else if (s.message_files_left > 0)
      ++t.kinds["killed while deleting"];
    else
      ++t.kinds["killed at the end"];
  }
  EXPECT_GE(t.faults, kills);
  t.finish();
}

}  // namespace
}  // namespace mail2ren::e2e
