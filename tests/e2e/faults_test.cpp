// Faults from outside: a full disk, failing file-system calls, refused
// writes, files that vanish or cannot be read, kills at any moment, and
// AL-Mail appending to the box file while the program works. After each one
// the same invariants must hold:
// - the box file is whole: unchanged, or its lines up to "[Mails]" followed
//   only by entries that were not converted;
// - every entry it lists has its message file, and no message file changed;
// - the card file is whole records of the folder's mails in order, at most
//   one partial record after them;
// - nothing is left that AL-Mail could take for its data (a stale
//   replacement "<box>.mail2ren-<identity>.tmp" beside a whole box file
//   aside, which the next purge of the folder removes);
// - no mail is lost: a message file is gone only once its mail is unlisted
//   and its record is complete in the card file.
// The program ends with status 0 after doing everything, or with status 1
// and a numbered error report (or the catalogue's message); it never
// crashes or hangs.
//
// MAIL2REN_FAULTS=full runs the large campaign (tools/reliability-report);
// MAIL2REN_FAULT_FIGURES=<file> collects each test's figures in that file.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "e2e/harness.h"
#include "text/failure.h"

namespace mail2ren::e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

/// The bytes of a literal that holds NUL bytes.
template <std::size_t N>
std::string bytes_of(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

bool full_campaign() {
  const char* v = std::getenv("MAIL2REN_FAULTS");
  return v && std::string_view(v) == "full";
}

int scaled(int small, int full) { return full_campaign() ? full : small; }

/// The fault machinery (kills, limits, strace, another user) works on the
/// native program only, not through a runner such as wine.
bool native_program() {
  const char* runner = std::getenv("MAIL2REN_RUNNER");
  return !runner || !*runner;
}

#define REQUIRE_NATIVE_PROGRAM() \
  if (!native_program()) GTEST_SKIP() << "fault injection needs the native program"

bool have(const char* command) { return std::system((std::string("command -v ") + command + " >/dev/null 2>&1").c_str()) == 0; }

/// What a test did and found, for the reliability report.
struct Tally {
  explicit Tally(std::string n) : name(std::move(n)) {}

  std::string name;
  long faults = 0;
  long violations = 0;
  unsigned long long lost_bytes = 0;
  std::map<std::string, long> kinds;  // what happened, by kind
  std::vector<std::string> notes;     // the first violations, for the failure message

  void violation(const std::string& context, const std::string& what) {
    ++violations;
    if (notes.size() < 12) notes.push_back(context + ": " + what);
  }

  /// Checks the totals and writes the figures line.
  void finish() {
    if (const char* path = std::getenv("MAIL2REN_FAULT_FIGURES")) {
      std::ofstream out(path, std::ios::app);
      out << name << '\t' << faults << '\t' << violations << '\t' << lost_bytes << '\t';
      bool first = true;
      for (const auto& [kind, n] : kinds) out << (first ? "" : ", ") << kind << ' ' << n, first = false;
      out << '\n';
    }
    std::string all;
    for (const std::string& n : notes) all += "\n  " + n;
    EXPECT_EQ(violations, 0) << all;
    EXPECT_EQ(lost_bytes, 0u) << all;
  }
};

// ---------------------------------------------------------------------------
// A folder of mails and what a clean run makes of it.

struct Mail {
  std::string name;
  std::string bytes;
};

struct World {
  std::vector<Mail> mails;
  std::string box;   // inbox.box as laid out
  std::string head;  // its lines up to and including "[Mails]"
  std::string card;  // the card file of a clean conversion
  std::vector<std::size_t> record_ends;

  void lay_out(const AlMailDir& dir) const {
    dir.write_profile({"inbox.box"});
    dir.write_box("default.box", "Default", {});
    dir.write("mailbox/inbox.box", box);
    for (const Mail& m : mails) dir.write("mailbox/" + m.name + ".wml", m.bytes);
  }
};

const std::string dates[] = {"Fri, 4 Jul 1997 12:34:56 +0900", "Thu, 31 Dec 1998 20:00:00 -0500",
                             "Tue, 1 Jan 2002 00:30:00 +1000", "Mon, 30 Jun 1997 10:20:00 EST", "broken"};

/// Mails with some of what mail in the wild holds: NUL bytes, a lone CR, an
/// end-of-file mark, directive-like body lines, long lines.
World make_world(int count, unsigned seed, std::size_t long_line = 0) {
  std::mt19937 random(seed);
  World w;
  std::vector<std::string> lines{"[Box]", "Title=inbox", "Sort=Date", "[Mails]"};
  w.head = crlf_lines(lines);
  for (int i = 0; i < count; ++i) {
    Mail m;
    m.name = "m" + std::to_string(100000 + i);
    std::string body;
    int n = std::uniform_int_distribution<int>(1, 12)(random);
    for (int k = 0; k < n; ++k) {
      switch (std::uniform_int_distribution<int>(0, 9)(random)) {
        case 0: body += "#T not a title\r\n"; break;
        case 1: body += bytes_of("a NUL\0 byte, a lone\rCR and a \x1A mark\r\n"); break;
        default: body += "line " + std::to_string(k) + " of mail " + std::to_string(i) + " " +
                         std::string(static_cast<std::size_t>(std::uniform_int_distribution<int>(0, 200)(random)), 'x') +
                         "\r\n";
      }
    }
    // A line longer than a reading block, so that a mail takes several reads.
    if (i == 1 && long_line > 0) body += std::string(long_line, 'L') + "\r\n";
    m.bytes = crlf_lines({"Date: " + dates[i % 5], "From: Sender " + std::to_string(i) + " <s" + std::to_string(i) + "@example.jp>",
                          "To: <taro@example.jp>", "Subject: mail " + std::to_string(i),
                          "Message-Id: <" + m.name + "@example.jp>", ""}) +
              body;
    w.box += m.name + (i % 3 == 0 ? "=C" : "=R") + "\r\n";
    w.mails.push_back(std::move(m));
  }
  w.box = w.head + w.box;

  AlMailDir clean;
  w.lay_out(clean);
  RunResult r = clean.run("1\nout\nn99\n");
  if (r.status != 0) throw std::runtime_error("the clean run failed: " + utf8(r.out));
  w.card = clean.read("out.ren");
  for (std::size_t p = 0; (p = w.card.find("\r\n#E\r\n\r\n", p)) != std::string::npos;) {
    p += 8;
    w.record_ends.push_back(p);
  }
  if (w.record_ends.size() != w.mails.size()) throw std::runtime_error("unexpected records in the clean run");
  return w;
}


// ---------------------------------------------------------------------------
// The invariants.

const std::string& error_report() {
  static const std::string text = sjis("エラー[");
  return text;
}
const std::string& catalogue_message() {
  static const std::string text = sjis("このプログラムを置いてから使ってください");
  return text;
}

/// The error number of the report in the output, or -1.
int reported_error(const std::string& out) {
  std::size_t p = out.rfind(error_report());
  if (p == std::string::npos) return -1;
  return std::atoi(out.c_str() + p + error_report().size());
}

struct State {
  bool box_unchanged = false;
  bool box_purged = false;
  std::size_t complete_records = 0;  // of the folder's own mails
  std::size_t late_records = 0;      // of mails appended before the conversion read them
  std::size_t card_size = 0;
  std::size_t message_files_left = 0;
};

/// How many whole records of appended mails, in their order, follow the
/// folder's records in the card file; false when something else follows.
bool count_late_records(std::string_view rest, std::size_t& count) {
  count = 0;
  for (std::size_t p = 0;;) {
    std::size_t e = rest.find("\r\n#E\r\n\r\n", p);
    if (e == std::string_view::npos) {
      std::string_view partial = rest.substr(p);
      std::string_view start = "#S\r\n#T";
      return partial.substr(0, start.size()) == start.substr(0, std::min(start.size(), partial.size()));
    }
    std::string_view record = rest.substr(p, e + 8 - p);
    if (record.substr(0, 4) != "#S\r\n" ||
        record.find("\r\nSubject: late " + std::to_string(count) + "\r\n") == std::string_view::npos)
      return false;
    ++count;
    p = e + 8;
  }
}

std::string name_of_entry(const std::string& entry) { return entry.substr(0, entry.find('=')); }

State check_invariants(const AlMailDir& dir, const World& w, Tally& t, const std::string& context,
                       const std::vector<Mail>& appended = {}) {
  State s;
  std::set<std::string> unconverted_late;

  const std::string card = dir.read("out.ren");
  s.card_size = card.size();
  if (card.size() <= w.card.size() ? w.card.compare(0, card.size(), card) != 0
                                   : card.compare(0, w.card.size(), w.card) != 0 ||
                                         !count_late_records(std::string_view(card).substr(w.card.size()), s.late_records))
    t.violation(context, "the card file is not whole records of the folder in order");
  while (s.complete_records < w.record_ends.size() && w.record_ends[s.complete_records] <= card.size()) ++s.complete_records;
  if (s.late_records > appended.size()) t.violation(context, "the card file holds records of unknown mails");
  for (std::size_t k = s.late_records; k < appended.size(); ++k) unconverted_late.insert(appended[k].name);

  std::set<std::string> listed;
  if (!dir.exists("mailbox/inbox.box")) {
    t.violation(context, "the box file is gone");
  } else {
    const std::string box = dir.read("mailbox/inbox.box");
    std::string rest;
    if (box.rfind(w.box, 0) == 0) {
      // Unchanged, perhaps with entries that AL-Mail appended since.
      s.box_unchanged = true;
      rest = box.substr(w.box.size());
      for (const Mail& m : w.mails) listed.insert(m.name);
    } else if (box.rfind(w.head, 0) == 0) {
      s.box_purged = true;
      rest = box.substr(w.head.size());
    } else {
      t.violation(context, "the box file is neither unchanged nor purged");
    }
    if (!rest.empty() && rest.compare(rest.size() - 2, 2, "\r\n") != 0) t.violation(context, "the box file ends in a cut line");
    for (std::size_t p = 0; p < rest.size();) {
      std::size_t e = rest.find("\r\n", p);
      if (e == std::string::npos) break;
      std::string name = name_of_entry(rest.substr(p, e - p));
      if (!unconverted_late.count(name) && !(s.box_unchanged && name.rfind("late", 0) == 0))
        t.violation(context, "the box file lists " + name + ", which was converted or never listed");
      listed.insert(name);
      p = e + 2;
    }
  }

  for (std::size_t k = 0; k < w.mails.size(); ++k) {
    const Mail& m = w.mails[k];
    const std::string path = "mailbox/" + m.name + ".wml";
    if (dir.exists(path)) {
      ++s.message_files_left;
      if (dir.read(path) != m.bytes) t.violation(context, m.name + ".wml was changed");
    } else if (listed.count(m.name)) {
      t.violation(context, m.name + " is listed but its file is gone");
      t.lost_bytes += m.bytes.size();
    } else if (k >= s.complete_records) {
      t.violation(context, m.name + ".wml is gone but its record is not complete");
      t.lost_bytes += m.bytes.size();
    }
  }
  for (std::size_t k = 0; k < appended.size(); ++k) {
    const Mail& m = appended[k];
    if (!dir.exists("mailbox/" + m.name + ".wml") && (k >= s.late_records || listed.count(m.name))) {
      t.violation(context, "the appended mail " + m.name + " was deleted before it was converted");
      t.lost_bytes += m.bytes.size();
    }
  }

  std::set<std::string> allowed{"almail.prf", "default.box", "inbox.box"};
  for (const Mail& m : w.mails) allowed.insert(m.name + ".wml");
  for (const Mail& m : appended) allowed.insert(m.name + ".wml");
  // What a stopped purge leaves for the next one to finish: its journal,
  // and a converted mail's file moved aside for its deletion, unlisted,
  // unchanged, with its record whole.
  allowed.insert("inbox.box.mail2ren-journal");
  for (std::size_t k = 0; k < w.mails.size(); ++k) {
    const Mail& m = w.mails[k];
    const std::string doomed = m.name + ".wml.mail2ren-deleting";
    if (!dir.exists("mailbox/" + doomed)) continue;
    allowed.insert(doomed);
    if (listed.count(m.name) || k >= s.complete_records || dir.read("mailbox/" + doomed) != m.bytes)
      t.violation(context, doomed + " is listed, changed, or its record is not whole");
  }
  for (const auto& entry : fs::directory_iterator(dir.mailbox()))
    if (!allowed.count(entry.path().filename().string()) && !is_replacement_of(entry.path().filename().string(), "inbox.box"))
      t.violation(context, "a stray file in the mailbox: " + entry.path().filename().string());
  for (const auto& entry : fs::directory_iterator(dir.root())) {
    std::string name = entry.path().filename().string();
    if (name != "mailbox" && name != "out.ren") t.violation(context, "a stray file: " + name);
  }
  return s;
}

/// How a run with a fault ended: completely with status 0, or with status
/// 1 and a numbered error report or the catalogue's message.
void check_ending(const RunResult& r, const State& s, const World& w, Tally& t, const std::string& context) {
  if (r.status == 0) {
    if (s.complete_records != w.mails.size() || !s.box_purged || s.message_files_left != 0)
      t.violation(context, "status 0 without the whole conversion and purge");
  } else if (r.status == 1) {
    int n = reported_error(r.out);
    if (n == -1 && r.out.find(catalogue_message()) == std::string::npos)
      t.violation(context, "status 1 without an error report: " + utf8(r.out.substr(r.out.size() > 300 ? r.out.size() - 300 : 0)));
    else if (n != -1 && find_error(n) == nullptr)
      t.violation(context, "an error number the system does not define: " + std::to_string(n));
  } else {
    t.violation(context, "status " + std::to_string(r.status) + (r.status == 137 ? " (hung and killed)" : " (crashed)") +
                             ": " + r.err.substr(0, 400));
  }
}

// ---------------------------------------------------------------------------
// A program run under the test's control: its input when the test says so,
// its output as it comes, a kill at any moment.

class Child {
 public:
  Child(const fs::path& cwd, const std::vector<std::string>& argv, const std::function<void()>& before_exec = {},
        bool capture = true) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
    int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(capture ? out[1] : null_fd, 1);
      dup2(capture ? out[1] : null_fd, 2);
      for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
      if (chdir(cwd.c_str()) != 0) _exit(126);
      setenv("LC_ALL", "C", 1);
      if (before_exec) before_exec();
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    ::close(null_fd);
    ::close(in[0]);
    ::close(out[1]);
    in_ = in[1];
    out_ = out[0];
    fcntl(out_, F_SETFL, O_NONBLOCK);
    signal(SIGPIPE, SIG_IGN);
  }
  ~Child() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (in_ >= 0) ::close(in_);
    if (out_ >= 0) ::close(out_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  void send(std::string_view bytes) {
    if (in_ >= 0 && ::write(in_, bytes.data(), bytes.size()) < 0) {
      // The program has ended; what it did is checked afterwards.
    }
  }
  void close_input() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
  }
  /// Reads output until it holds marker; false after timeout_ms.
  bool wait_for(std::string_view marker, int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    // A slow machine (a sanitizer build, a loaded CI) may be silent for a
    // while: only the deadline or the end of the output ends the wait.
    while (out.find(marker) == std::string::npos) {
      if (Clock::now() > deadline || out_ < 0) return false;
      drain(50);
    }
    return true;
  }
  void kill(int signal_number) { ::kill(pid_, signal_number); }
  /// The exit status (128 + signal after a signal); a run still going after
  /// timeout_ms is killed and counts as hung.
  RunResult wait(int timeout_ms) {
    close_input();
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    int wstatus = 0;
    for (; !reaped_;) {
      pid_t done = waitpid(pid_, &wstatus, WNOHANG);
      if (done == pid_) {
        reaped_ = true;
        break;
      }
      if (Clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, &wstatus, 0);
        reaped_ = true;
        hung = true;
        break;
      }
      if (!drain(5)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    while (drain(0)) {
    }
    RunResult r;
    r.status = ended_status_ >= 0 ? ended_status_ : WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    if (hung) r.status = 137;
    r.out = out;
    return r;
  }
  /// True when the program ended by itself before wait() (no kill needed).
  bool has_ended() {
    int wstatus = 0;
    if (reaped_) return true;
    if (waitpid(pid_, &wstatus, WNOHANG) == pid_) {
      reaped_ = true;
      ended_status_ = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
      return true;
    }
    return false;
  }

  /// True while the program runs; what it has written meanwhile is read,
  /// so that it never waits for the test to read its output.
  bool still_running() {
    drain(0);
    return !has_ended();
  }

  std::string out;
  bool hung = false;

 private:
  /// Reads what is there within timeout_ms; false when nothing came.
  bool drain(int timeout_ms) {
    if (out_ < 0) return false;
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    char buf[65536];
    ssize_t n = ::read(out_, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
      return true;
    }
    if (n == 0) {
      ::close(out_);
      out_ = -1;
    }
    return false;
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  bool reaped_ = false;
  int ended_status_ = -1;
};

/// Runs the program as the unprivileged user "nobody" when the tests run
/// as root (for whom permissions refuse nothing); empty when that is not
/// possible here.
std::optional<std::vector<std::string>> unprivileged_wrapper() {
  if (geteuid() != 0) return std::vector<std::string>{};
  if (!have("setpriv")) return std::nullopt;
  // The program itself must be reachable for that user.
  if (std::system(("setpriv --reuid=65534 --regid=65534 --clear-groups test -x '" + program_path() + "'").c_str()) != 0)
    return std::nullopt;
  return std::vector<std::string>{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
}

// ---------------------------------------------------------------------------

TEST(Faults, ACardFileOnAFileSizeLimitFillsUpInTheMiddleOfAFolder) {
  REQUIRE_NATIVE_PROGRAM();
  const World w = make_world(40, 1);
  Tally t("file-size limit on the card file");
  std::mt19937 random(7);
  std::vector<std::size_t> limits{1, 100, w.record_ends[0] - 1, w.record_ends[0], w.card.size() / 2, w.card.size() - 1};
  for (int i = 0; i < scaled(4, 40); ++i)
    limits.push_back(std::uniform_int_distribution<std::size_t>(1, w.card.size() - 1)(random));
  limits.push_back(w.card.size() + 4096);  // room enough: everything succeeds
  for (std::size_t limit : limits) {
    const std::string context = "limit " + std::to_string(limit);
    AlMailDir dir;
    w.lay_out(dir);
    Child child(dir.root(), {program_path()}, [limit] {
      signal(SIGXFSZ, SIG_IGN);
      rlimit r{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
      setrlimit(RLIMIT_FSIZE, &r);
    });
    child.send("1\nout\ny99\nx");
    RunResult r = child.wait(60000);
    State s = check_invariants(dir, w, t, context);
    check_ending(r, s, w, t, context);
    if (limit < w.card.size()) {
      ++t.faults;
      ++t.kinds["disk full while converting"];
      if (reported_error(r.out) != 61) t.violation(context, "no error 61 for the full disk: " + utf8(r.out.substr(r.out.size() > 200 ? r.out.size() - 200 : 0)));
      // Cut back to the end of the last record that fitted whole.
      std::size_t whole = 0;
      for (std::size_t end : w.record_ends)
        if (end <= limit) whole = end;
      if (s.card_size != whole)
        t.violation(context, "the card file holds " + std::to_string(s.card_size) + " bytes, not the " +
                                 std::to_string(whole) + " of its whole records");
      if (!s.box_unchanged || s.message_files_left != w.mails.size()) t.violation(context, "the purge ran after a failed conversion");
    }
  }
  t.finish();
}

TEST(Faults, AFileSizeLimitSetByTheShellGivesTheDiskFullReport) {
  // The limit's signal would kill the program in the middle of a record,
  // with no report; here nothing ignores the signal before the program runs.
  REQUIRE_NATIVE_PROGRAM();
  const World w = make_world(40, 1);
  ASSERT_GT(w.card.size(), 4096u);
  AlMailDir dir;
  w.lay_out(dir);
  RunOptions options;
  options.wrapper = {"sh", "-c", "ulimit -f 4 && exec \"$0\" \"$@\""};  // 2 or 4 KB, by the shell's unit
  RunResult r = dir.run("1\nout\ny99\nx", options);
  EXPECT_EQ(r.status, 1) << utf8(r.out);
  EXPECT_EQ(reported_error(r.out), 61) << utf8(r.out);
  EXPECT_LE(dir.read("out.ren").size(), 4096u);
  EXPECT_EQ(dir.read("mailbox/inbox.box"), w.box);
  for (const Mail& m : w.mails) EXPECT_TRUE(dir.exists("mailbox/" + m.name + ".wml")) << m.name;
}

TEST(Faults, UnderUlimitTheCardFileEndsWithItsLastWholeRecordAndTheReportSaysWhere) {
  REQUIRE_NATIVE_PROGRAM();
  if (!have("bash")) GTEST_SKIP() << "bash is not installed";
  const World w = make_world(40, 3);
  for (std::size_t kib : {std::size_t{1}, w.card.size() / 2048, w.card.size() / 1024}) {
    const std::size_t limit = kib * 1024;
    ASSERT_LT(limit, w.card.size());
    AlMailDir dir;
    w.lay_out(dir);
    RunOptions options;
    // The signal a file-size limit sends is ignored, so the write fails
    // with EFBIG as on a full disk.
    options.wrapper = {"bash", "-c", "trap '' XFSZ; ulimit -f " + std::to_string(kib) + "; exec \"$0\" \"$@\""};
    RunResult r = dir.run("1\nout\ny99\nx", options);
    EXPECT_EQ(r.status, 1) << kib;
    std::size_t whole = 0;
    for (std::size_t end : w.record_ends)
      if (end <= limit) whole = end;
    EXPECT_EQ(dir.read("out.ren"), w.card.substr(0, whole)) << kib;
    // The line of the card file where the limit stopped the writing.
    unsigned line = 1;
    for (std::size_t i = 0; i + 1 < limit; ++i) line += w.card[i] == '\r';
    EXPECT_NE(r.out.find("\nmail2ren [" + std::to_string(line) + sjis("行]:エラー[61]\nディスクがいっぱいです: .\\out.ren\n")),
              std::string::npos)
        << kib << "\n" << utf8(r.out.substr(r.out.size() > 300 ? r.out.size() - 300 : 0));
    EXPECT_EQ(dir.read("mailbox/inbox.box"), w.box) << kib;
    for (const Mail& m : w.mails) EXPECT_TRUE(dir.exists("mailbox/" + m.name + ".wml")) << kib;
  }
}

/// The paths of the AL-Mail directory that the program touches, in both the
/// forms strace can meet them (as opened, and as a descriptor's path).
std::vector<std::string> traced_paths(const AlMailDir& dir, const World& w) {
  std::vector<std::string> names{"mailbox/almail.prf", "mailbox/default.box", "mailbox/inbox.box",
                                 "mailbox/" + replacement_name(dir, "inbox.box"), "out.ren"};
  for (const Mail& m : w.mails) names.push_back("mailbox/" + m.name + ".wml");
  std::vector<std::string> args;
  for (const std::string& n : names) {
    for (const std::string& p : {"./" + n, (dir.root() / n).string()}) {
      args.push_back("-P");
      args.push_back(p);
    }
  }
  for (const std::string& p : {std::string("./mailbox/"), dir.mailbox().string()}) {
    args.push_back("-P");
    args.push_back(p);
  }
  return args;
}

std::string temp_path(const std::string& stem) {
  std::string pattern = (fs::temp_directory_path() / (stem + "-XXXXXX")).string();
  int fd = mkstemp(pattern.data());
  if (fd >= 0) ::close(fd);
  return pattern;
}

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Faults, EveryFileSystemCallOfAConversionAndPurgeFailingInTurn) {
  REQUIRE_NATIVE_PROGRAM();
  if (!have("strace")) GTEST_SKIP() << "strace is not installed";
  const World w = make_world(3, 2, 150000);
  Tally t("file-system calls failing in turn");
  const std::string log = temp_path("mail2ren-faults-strace");
  const std::string input = "1\nout\ny99\nx";
  RunOptions options;
  // LeakSanitizer cannot work under ptrace; a sanitizer build would report
  // that instead of ending as it should.
  options.env["ASAN_OPTIONS"] = "detect_leaks=0";

  // Which calls the program makes on the AL-Mail files, and how many of each.
  std::map<std::string, int> calls;
  {
    AlMailDir dir;
    w.lay_out(dir);
    options.wrapper = {"strace", "-o", log};
    for (const std::string& a : traced_paths(dir, w)) options.wrapper.push_back(a);
    RunResult r = dir.run(input, options);
    ASSERT_EQ(r.status, 0) << utf8(r.out) << r.err;
    std::istringstream lines(read_all(log));
    for (std::string line; std::getline(lines, line);) {
      std::size_t paren = line.find('(');
      if (paren == std::string::npos || line[0] == '+' || line[0] == '-') continue;
      ++calls[line.substr(0, paren)];
    }
  }
  ASSERT_GT(calls["openat"], 0) << "strace saw no opening of the AL-Mail files";

  for (const auto& [call, count] : calls) {
    for (int n = 1; n <= count; ++n) {
      for (const char* err : {"EIO", "ENOSPC", "EACCES"}) {
        const std::string context = call + " #" + std::to_string(n) + " " + err;
        AlMailDir dir;
        w.lay_out(dir);
        options.wrapper = {"strace", "-o", log, "-e", "trace=" + call,
                           "-e", "inject=" + call + ":error=" + err + ":when=" + std::to_string(n)};
        for (const std::string& a : traced_paths(dir, w)) options.wrapper.push_back(a);
        options.timeout_seconds = 30;
        RunResult r = dir.run(input, options);
        if (read_all(log).find("(INJECTED)") == std::string::npos) {
          t.violation(context, "the fault was not injected: the calls differ from run to run");
          continue;
        }
        ++t.faults;
        ++t.kinds[call];
        State s = check_invariants(dir, w, t, context);
        check_ending(r, s, w, t, context);
      }
    }
  }
  unlink(log.c_str());
  t.finish();
}

TEST(Faults, AMailboxDirectoryThatRefusesWritesAtPurgeTime) {
  REQUIRE_NATIVE_PROGRAM();
  std::optional<std::vector<std::string>> wrapper = unprivileged_wrapper();
  if (!wrapper) GTEST_SKIP() << "cannot run the program as an unprivileged user here";
  const World w = make_world(5, 3);
  Tally t("mailbox directory refusing writes");
  AlMailDir dir;
  w.lay_out(dir);
  // The card file may be written; the mailbox directory only read.
  fs::permissions(dir.root(), fs::perms::all);
  fs::permissions(dir.mailbox(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  RunOptions options;
  options.wrapper = *wrapper;
  RunResult r = dir.run("1\nout\ny99\nx", options);
  fs::permissions(dir.mailbox(), fs::perms::all);
  ++t.faults;
  ++t.kinds["purge refused"];
  State s = check_invariants(dir, w, t, "read-only mailbox");
  check_ending(r, s, w, t, "read-only mailbox");
  EXPECT_EQ(reported_error(r.out), 75) << utf8(r.out);
  EXPECT_TRUE(s.box_unchanged);
  EXPECT_EQ(s.message_files_left, w.mails.size());
  EXPECT_EQ(s.complete_records, w.mails.size());
  EXPECT_EQ(replacements_of(dir, "inbox.box"), std::vector<std::string>{});
  t.finish();
}

std::string folder_prompt() { return sjis("どのフォルダを知子化しますか（番号）? "); }

TEST(Faults, ABoxFileThatDisappearsBetweenStartUpAndThePass) {
  REQUIRE_NATIVE_PROGRAM();
  const World w = make_world(3, 4);
  Tally t("box file gone before the pass");
  for (bool later_pass : {false, true}) {
    const std::string context = later_pass ? "in a later pass" : "in the first pass";
    AlMailDir dir;
    w.lay_out(dir);
    Child child(dir.root(), {program_path()});
    if (later_pass) {
      // Folder 0 has no mail: a whole pass, then the menu again.
      ASSERT_TRUE(child.wait_for(folder_prompt(), 20000)) << utf8(child.out);
      child.send("0\nout\n");
      child.out.clear();
    }
    ASSERT_TRUE(child.wait_for(folder_prompt(), 20000)) << utf8(child.out);
    fs::remove(dir.mailbox() / "inbox.box");
    child.send("1\nout\ny99\nx");
    RunResult r = child.wait(20000);
    ++t.faults;
    ++t.kinds[context];
    // The box file is gone on purpose; everything else must be untouched.
    w.lay_out(dir);  // puts it back for the checks (the mails are unchanged)
    for (const Mail& m : w.mails)
      if (dir.read("mailbox/" + m.name + ".wml") != m.bytes) t.violation(context, m.name + " changed");
    EXPECT_EQ(r.status, 1) << context;
    if (later_pass) {
      EXPECT_EQ(reported_error(r.out), 63) << context << "\n" << utf8(r.out);
    } else {
      EXPECT_NE(r.out.find(catalogue_message()), std::string::npos) << context << "\n" << utf8(r.out);
    }
    EXPECT_EQ(dir.read("out.ren"), "") << context;
  }
  t.finish();
}

TEST(Faults, AnUnreadableMessageFileEndsTheConversionWithAnError) {
  REQUIRE_NATIVE_PROGRAM();
  const World w = make_world(4, 5);
  Tally t("unreadable message file");
  const Mail& victim = w.mails[2];
  struct Case {
    std::string name;
    int error;
    std::function<std::optional<RunOptions>(const AlMailDir&)> set_up;
  };
  const std::string log = temp_path("mail2ren-faults-strace");
  const std::vector<Case> cases{
      {"a directory in its place", 75,
       [&](const AlMailDir& dir) -> std::optional<RunOptions> {
         fs::remove(dir.mailbox() / (victim.name + ".wml"));
         fs::create_directory(dir.mailbox() / (victim.name + ".wml"));
         return RunOptions{};
       }},
      {"no permission to read it", 75,
       [&](const AlMailDir& dir) -> std::optional<RunOptions> {
         std::optional<std::vector<std::string>> wrapper = unprivileged_wrapper();
         if (!wrapper) return std::nullopt;
         fs::permissions(dir.root(), fs::perms::all);
         fs::permissions(dir.mailbox() / (victim.name + ".wml"), fs::perms::none);
         RunOptions options;
         options.wrapper = *wrapper;
         return options;
       }},
      {"a read error", 53,
       [&](const AlMailDir& dir) -> std::optional<RunOptions> {
         if (!have("strace")) return std::nullopt;
         RunOptions options;
         options.env["ASAN_OPTIONS"] = "detect_leaks=0";
         options.wrapper = {"strace", "-o", log, "-e", "trace=read", "-e", "inject=read:error=EIO",
                            "-P", "./mailbox/" + victim.name + ".wml", "-P", (dir.mailbox() / (victim.name + ".wml")).string()};
         return options;
       }},
  };
  for (const Case& c : cases) {
    AlMailDir dir;
    w.lay_out(dir);
    std::optional<RunOptions> options = c.set_up(dir);
    if (!options) continue;
    RunResult r = dir.run("1\nout\ny99\nx", *options);
    ++t.faults;
    ++t.kinds[c.name];
    fs::remove(dir.mailbox() / (victim.name + ".wml"));
    dir.write("mailbox/" + victim.name + ".wml", victim.bytes);  // back, for the checks
    State s = check_invariants(dir, w, t, c.name);
    check_ending(r, s, w, t, c.name);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(reported_error(r.out), c.error) << c.name << "\n" << utf8(r.out);
    // The records before it are whole, and nothing of it or after it.
    EXPECT_EQ(s.card_size, w.record_ends[1]) << c.name;
    EXPECT_TRUE(s.box_unchanged) << c.name;
  }
  unlink(log.c_str());
  t.finish();
}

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
    // Both answer at once; in every third round one of them is killed at a
    // random moment, and the other must still leave a whole folder.
    Child first(dir.root(), {program_path()});
    Child second(dir.root(), {program_path()});
    first.send("1\nout\ny99\n");
    second.send("1\nout2\ny99\n");
    const bool kill_one = round % 3 == 2;
    if (kill_one) {
      std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 150000)(random)));
      first.kill(SIGKILL);
    }
    RunResult a = first.wait(120000);
    RunResult b = second.wait(120000);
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

TEST(Faults, MailInTheWildConvertsInBoundedTime) {
  // A 1 MB header line, a 1 MB body line, binary bytes, NUL bytes, lone CRs
  // and broken dates: converted whole, quickly.
  AlMailDir dir;
  dir.write_profile({"inbox.box"});
  dir.write_box("default.box", "Default", {});
  dir.write_box("inbox.box", "inbox", {"w1=R", "w2=C", "w3=R"});
  std::string binary;
  for (int i = 0; i < 300000; ++i) binary.push_back(static_cast<char>((i * 7919) & 0xFF));
  dir.write("mailbox/w1.wml", "Subject: " + std::string(1 << 20, 'S') + "\r\nDate: Fri, 32 Foo 19x7 25:61:61 +99\r\n\r\n" +
                                  std::string(1 << 20, 'b') + "\r\n#T\r\n");
  dir.write("mailbox/w2.wml", "From: \"\r\nDate: ,\r\nTo: \x81\r\n\r\n" + binary);
  dir.write("mailbox/w3.wml", bytes_of("Date:\0\0 Mon\r\rSubject: a\rb\n\r\n\x1A\r\n\x1A"));
  auto start = Clock::now();
  RunOptions options;
  options.timeout_seconds = 60;
  RunResult r = dir.run("1\nout\ny99\n", options);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_EQ(r.status, 0) << utf8(r.out.substr(r.out.size() > 400 ? r.out.size() - 400 : 0));
  EXPECT_LT(seconds, 20.0);
  const std::string card = dir.read("out.ren");
  std::size_t records = 0;
  for (std::size_t p = 0; (p = card.find("\r\n#E\r\n\r\n", p)) != std::string::npos; ++p) ++records;
  EXPECT_EQ(records, 3u);
  std::size_t lone_crs = 0;
  for (std::size_t i = 0; i < card.size(); ++i) lone_crs += card[i] == '\r' && (i + 1 == card.size() || card[i + 1] != '\n');
  EXPECT_EQ(lone_crs, 0u);
  EXPECT_EQ(card.find('\0'), std::string::npos);
  EXPECT_FALSE(dir.exists("mailbox/w1.wml"));
}

}  // namespace
}  // namespace mail2ren::e2e
