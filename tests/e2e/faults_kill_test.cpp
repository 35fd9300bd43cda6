// Kills at random moments of a conversion and a purge.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

  // The kills come at moments the test sees, never after a time measured
  // on one run: while the card file grows, once the journal is there (the
  // new box file being made), and after a chosen message file has gone.
  std::vector<std::string> deletion_order;
  for (const Mail& m : w.mails) deletion_order.push_back(m.name);
  std::sort(deletion_order.begin(), deletion_order.end());
  std::mt19937 random(20261220);
  // Rounds in which the program ended before its kill do not count.
  for (int round = 0; t.faults < kills && round < 3 * kills; ++round) {
    const std::string context = "round " + std::to_string(round);
    AlMailDir dir;
    w.lay_out(dir);
    Child child(dir.root(), {program_path()});
    child.send(input);
    const fs::path cards = dir.root() / "out.ren";
    const fs::path journal = dir.mailbox() / "inbox.box.mail2ren-journal";
    std::error_code ignored;
    switch (round % 3) {
      case 0: {
        const auto size = std::uniform_int_distribution<std::uintmax_t>(1, w.card.size() - 1)(random);
        while (child.still_running() && !(fs::exists(cards, ignored) && fs::file_size(cards, ignored) >= size)) {
        }
        break;
      }
      case 1:
        while (child.still_running() && !fs::exists(journal, ignored)) {
        }
        break;
      default: {
        const std::string& gone =
            deletion_order[std::uniform_int_distribution<std::size_t>(0, deletion_order.size() - 1)(random)];
        while (child.still_running() && fs::exists(dir.mailbox() / (gone + ".wml"), ignored)) {
        }
        break;
      }
    }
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
    // The next purge of the folder finishes what the killed one began; a
    // new mail makes sure there is one.
    if (dir.exists("mailbox/inbox.box.mail2ren-journal")) {
      ++t.kinds["journal left"];
      dir.write_mail("next", {"Subject: next"}, {"body"});
      std::string box = dir.read("mailbox/inbox.box");
      dir.write("mailbox/inbox.box", box + (box.ends_with("\r\n") || box.empty() ? "" : "\r\n") + "next=R\r\n");
      RunResult next = dir.run("1\nagain\ny99\n");
      if (next.status != 0) t.violation(context, "the next purge failed: " + std::to_string(next.status) + " " + utf8(next.out.substr(next.out.find(sjis("エラー")) == std::string::npos ? 0 : next.out.find(sjis("エラー")))).substr(0, 300));
      for (const auto& entry : fs::directory_iterator(dir.mailbox())) {
        const std::string name = entry.path().filename().string();
        if (name.find(".mail2ren-") != std::string::npos) t.violation(context, "left after the next purge: " + name);
      }
    }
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
