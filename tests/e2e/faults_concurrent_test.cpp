// Others at work on the store meanwhile: AL-Mail appending mails, a second
// copy of the program purging, a mail client rewriting the box file.

#include <gtest/gtest.h>

#include "e2e/faults_support.h"

namespace mail2ren::e2e {
namespace {

using namespace faults;

TEST(Faults, MailsAppendedWhileTheProgramWorksAreNeverDeleted) {
  REQUIRE_NATIVE_PROGRAM();
  const int mails = scaled(400, 1500);
  const int rounds = scaled(3, 20);
  const World w = make_world(mails, 8);
  Tally t("box file appended to while converting and purging");
  long appended_total = 0, unlisted_total = 0;
  for (int round = 0; round < rounds; ++round) {
    const std::string context = "round " + std::to_string(round);
    AlMailDir dir;
    w.lay_out(dir);
    std::vector<Mail> appended;
    std::atomic<bool> done{false};
    Child child(dir.root(), {program_path()});
    // AL-Mail's side: the message file first, then its entry, appended.
    std::thread appender([&] {
      const std::string box = (dir.mailbox() / "inbox.box").string();
      for (int j = 0; !done; ++j) {
        Mail m{"late" + std::to_string(round) + "x" + std::to_string(j),
               "Subject: late " + std::to_string(j) + "\r\n\r\nbody\r\n"};
        dir.write("mailbox/" + m.name + ".wml", m.bytes);
        int fd = ::open(box.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd >= 0) {
          std::string entry = m.name + "=R\r\n";
          if (::write(fd, entry.data(), entry.size()) != static_cast<ssize_t>(entry.size())) {
            ::close(fd);
            break;
          }
          ::close(fd);
        }
        appended.push_back(std::move(m));
        // Now a burst, now a pause; in the first round the writing never
        // pauses at all.
        std::this_thread::sleep_for(std::chrono::microseconds(round == 0 || j % 4 != 3 ? 100 : 20000));
      }
    });
    child.send("1\nout\ny99\n");
    RunResult r = child.wait(120000);
    done = true;
    appender.join();
    ++t.faults;
    appended_total += static_cast<long>(appended.size());
    State s = check_invariants(dir, w, t, context, appended);
    check_ending(r, s, w, t, context);
    // Appending never stops a purge: what arrives is carried into the new
    // box file, whenever it comes.
    if (r.status != 0) t.violation(context, "the purge did not complete: " + utf8(r.out.substr(r.out.size() > 300 ? r.out.size() - 300 : 0)));
    if (r.status == 0) ++t.kinds["purged"];
    // An entry that is no longer listed without having been converted is a
    // mail AL-Mail no longer shows, although its file stays.
    const std::string box = dir.read("mailbox/inbox.box");
    for (std::size_t k = s.late_records; k < appended.size(); ++k) {
      if (box.find("\r\n" + appended[k].name + "=R\r\n") == std::string::npos) {
        ++unlisted_total;
        t.violation(context, "the appended entry " + appended[k].name + " was dropped from the listing");
      }
    }
  }
  t.kinds["mails appended"] = appended_total;
  t.kinds["appended entries dropped"] = unlisted_total;
  t.finish();
}

/// The invariants after runs of several copies of the program on one folder,
/// each writing a card file of its own: the box file unchanged or purged,
/// every listed mail with its file, a message file gone only once its record
/// is whole in one of the card files, nothing changed or left behind.
void check_copies(const AlMailDir& dir, const World& w, Tally& t, const std::string& context,
                  const std::vector<std::string>& cards) {
  const std::string box = dir.read("mailbox/inbox.box");
  const bool unchanged = box == w.box;
  if (!unchanged && box != w.head) t.violation(context, "the box file is neither unchanged nor purged");
  std::size_t complete = 0;
  for (const std::string& name : cards) {
    const std::string card = dir.read(name);
    if (card.size() > w.card.size() || w.card.compare(0, card.size(), card) != 0)
      t.violation(context, name + " is not whole records of the folder in order");
    std::size_t k = 0;
    while (k < w.record_ends.size() && w.record_ends[k] <= card.size()) ++k;
    complete = std::max(complete, k);
  }
  for (std::size_t k = 0; k < w.mails.size(); ++k) {
    const Mail& m = w.mails[k];
    if (dir.exists("mailbox/" + m.name + ".wml")) {
      if (dir.read("mailbox/" + m.name + ".wml") != m.bytes) t.violation(context, m.name + ".wml was changed");
    } else if (unchanged || k >= complete) {
      t.violation(context, m.name + (unchanged ? " is listed but its file is gone" : " is gone without a whole record"));
      t.lost_bytes += m.bytes.size();
    }
  }
  std::set<std::string> allowed{"almail.prf", "default.box", "inbox.box"};
  for (const Mail& m : w.mails) allowed.insert(m.name + ".wml");
  for (const auto& entry : fs::directory_iterator(dir.mailbox())) {
    const std::string name = entry.path().filename().string();
    if (!allowed.count(name) && !is_replacement_of(name, "inbox.box")) t.violation(context, "a stray file in the mailbox: " + name);
  }
  for (const auto& entry : fs::directory_iterator(dir.root())) {
    const std::string name = entry.path().filename().string();
    if (name != "mailbox" && std::find(cards.begin(), cards.end(), name) == cards.end())
      t.violation(context, "a stray file: " + name);
  }
}

/// Each copy answered by what it shows: "y" and then 99 at the purge
/// question; only 99 when the other copy purged the whole folder before
/// this one read it, so that there was no mail and no question; nothing
/// when it waits for a key after an error or has ended (its input ends
/// when the test waits for it).
void answer_as_asked(const std::vector<Child*>& copies) {
  const std::string question = "(y/n/e)? ";
  const std::string no_mail = sjis("メールはありませんでした");
  const std::string key_wait = sjis("任意のキーを押してください");
  std::set<Child*> waiting(copies.begin(), copies.end());
  const auto deadline = Clock::now() + std::chrono::seconds(120);
  while (!waiting.empty() && Clock::now() < deadline) {
    for (auto it = waiting.begin(); it != waiting.end();) {
      Child& c = **it;
      const bool asked = c.out.find(question) != std::string::npos;
      const bool empty = c.out.find(no_mail) != std::string::npos;
      if (asked || empty) c.send(asked ? "y99\n" : "99\n");
      if (asked || empty || c.out.find(key_wait) != std::string::npos || !c.still_running())
        it = waiting.erase(it);
      else
        ++it;
    }
    // A copy whose output has ended is about to exit.
    if (!waiting.empty() && !Child::wait_for_output({waiting.begin(), waiting.end()}, 50))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST(Faults, TwoCopiesPurgingOneFolderLoseNoMail) {
  REQUIRE_NATIVE_PROGRAM();
  const World w = make_world(scaled(300, 1000), 9);
  Tally t("two copies purging one folder");
  std::mt19937 random(20261221);
  const int rounds = scaled(8, 40);
  for (int round = 0; round < rounds; ++round) {
    const std::string context = "round " + std::to_string(round);
    AlMailDir dir;
    w.lay_out(dir);
    // Both start at once; in every third round one of them is killed at a
    // random moment, and the other must still leave a whole folder. In the
    // first round the second starts only when the first has ended: it finds
    // the folder purged, with no mail and no purge question, as a copy that
    // starts late finds it at any time.
    const bool one_after_the_other = round == 0;
    const bool kill_one = round % 3 == 2;
    Child first(dir.root(), {program_path()});
    first.send("1\nout\n");
    RunResult a;
    if (one_after_the_other) {
      answer_as_asked({&first});
      a = first.wait(120000);
    }
    Child second(dir.root(), {program_path()});
    second.send("1\nout2\n");
    if (kill_one) {
      std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 150000)(random)));
      first.kill(SIGKILL);
    }
    if (one_after_the_other) {
      answer_as_asked({&second});
    } else {
      answer_as_asked({&first, &second});
      a = first.wait(120000);
    }
    RunResult b = second.wait(120000);
    if (one_after_the_other && (b.status != 0 || b.out.find(sjis("メールはありませんでした")) == std::string::npos))
      t.violation(context, "the copy started after the purge did not end at the empty folder: " +
                               utf8(b.out.substr(b.out.size() > 300 ? b.out.size() - 300 : 0)));
    ++t.faults;
    check_copies(dir, w, t, context, {"out.ren", "out2.ren"});
    for (const RunResult* r : {&a, &b}) {
      if (r == &a && kill_one) continue;
      if (r->status == 0) {
        ++t.kinds["a copy purged, or found nothing left to purge"];
      } else if (r->status == 1 && reported_error(r->out) == 75) {
        ++t.kinds["a copy left the folder to the other"];
      } else if (r->status == 1 && find_error(reported_error(r->out)) != nullptr) {
        ++t.kinds["a copy ended with error " + std::to_string(reported_error(r->out))];
      } else {
        t.violation(context, "a copy ended with status " + std::to_string(r->status) + ": " +
                                 utf8(r->out.substr(r->out.size() > 300 ? r->out.size() - 300 : 0)));
      }
    }
    if (kill_one) ++t.kinds["one copy killed"];
  }
  t.finish();
}

TEST(Faults, AMailClientRewritingTheBoxFileInPlaceLosesNoMail) {
  REQUIRE_NATIVE_PROGRAM();
  const World w = make_world(scaled(300, 1000), 10);
  Tally t("box file rewritten in place while purging");
  std::mt19937 seeds(20261222);
  for (int round = 0; round < scaled(10, 40); ++round) {
    const std::string context = "round " + std::to_string(round);
    AlMailDir dir;
    w.lay_out(dir);
    std::atomic<bool> done{false};
    std::atomic<long> rewrites{0};
    const unsigned seed = seeds();
    // The conversion reads the box file undisturbed; the client starts
    // while the purge question waits.
    Child child(dir.root(), {program_path()});
    child.send("1\nout\n");
    ASSERT_TRUE(child.wait_for("(y/n/e)? ", 60000)) << utf8(child.out);
    // The mail client: opens the box file, reads it, truncates it and writes
    // it back in pieces, with pauses, through the same open file, again and
    // again (as a client does to change a flag).
    std::thread client([&] {
      std::mt19937 random(seed);
      const std::string box = (dir.mailbox() / "inbox.box").string();
      while (!done) {
        int fd = ::open(box.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) continue;
        std::string bytes;
        char buffer[65536];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
        if (ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0) {
          const std::size_t pieces = std::uniform_int_distribution<std::size_t>(1, 6)(random);
          for (std::size_t i = 0; i < pieces; ++i) {
            const std::size_t from = bytes.size() * i / pieces, to = bytes.size() * (i + 1) / pieces;
            if (::write(fd, bytes.data() + from, to - from) < 0) break;
            std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 2000)(random)));
          }
        }
        ::close(fd);
        ++rewrites;
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 10000)(random)));
      }
    });
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 5000)(seeds)));
    child.send("y99\nx");
    RunResult r = child.wait(120000);
    done = true;
    client.join();
    ++t.faults;
    t.kinds["rewrites"] += rewrites;
    State s = check_invariants(dir, w, t, context);
    check_ending(r, s, w, t, context);
    if (r.status == 0) ++t.kinds["purged"];
    if (r.status == 1) ++t.kinds["ended with error " + std::to_string(reported_error(r.out))];
    if (r.status == 0 && !s.box_purged) t.violation(context, "status 0 but the box file is not purged");
  }
  t.finish();
}

}  // namespace
}  // namespace mail2ren::e2e
