#pragma once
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
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "e2e/harness.h"
#include "text/failure.h"

namespace mail2ren::e2e::faults {


namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

/// The bytes of a literal that holds NUL bytes.
template <std::size_t N>
inline std::string bytes_of(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

inline bool full_campaign() {
  const char* v = std::getenv("MAIL2REN_FAULTS");
  return v && std::string_view(v) == "full";
}

inline int scaled(int small, int full) { return full_campaign() ? full : small; }

/// The fault machinery (kills, limits, strace, another user) works on the
/// native program only, not through a runner such as wine.
inline bool native_program() {
  const char* runner = std::getenv("MAIL2REN_RUNNER");
  return !runner || !*runner;
}

#define REQUIRE_NATIVE_PROGRAM() \
  if (!native_program()) GTEST_SKIP() << "fault injection needs the native program"

inline bool have(const char* command) { return std::system((std::string("command -v ") + command + " >/dev/null 2>&1").c_str()) == 0; }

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
inline World make_world(int count, unsigned seed, std::size_t long_line = 0) {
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

inline const std::string& error_report() {
  static const std::string text = sjis("エラー[");
  return text;
}
inline const std::string& catalogue_message() {
  static const std::string text = sjis("このプログラムを置いてから使ってください");
  return text;
}

/// The error number of the report in the output, or -1.
inline int reported_error(const std::string& out) {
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
inline bool count_late_records(std::string_view rest, std::size_t& count) {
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

inline std::string name_of_entry(const std::string& entry) { return entry.substr(0, entry.find('=')); }

inline State check_invariants(const AlMailDir& dir, const World& w, Tally& t, const std::string& context,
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
inline void check_ending(const RunResult& r, const State& s, const World& w, Tally& t, const std::string& context) {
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
    // Close-on-exec: a second program started meanwhile must not hold this
    // one's input open, or this one would never see its input end.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");  // never a kill(-1) below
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

  /// Waits until one of the children has written something or ended its
  /// output, and reads it; false after timeout_ms with nothing.
  static bool wait_for_output(const std::vector<Child*>& children, int timeout_ms) {
    std::vector<pollfd> fds;
    for (Child* c : children)
      if (c->out_ >= 0) fds.push_back({c->out_, POLLIN, 0});
    if (fds.empty() || poll(fds.data(), fds.size(), timeout_ms) <= 0) return false;
    for (Child* c : children) c->drain(0);
    return true;
  }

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
inline std::optional<std::vector<std::string>> unprivileged_wrapper() {
  if (geteuid() != 0) return std::vector<std::string>{};
  if (!have("setpriv")) return std::nullopt;
  // The program itself must be reachable for that user.
  if (std::system(("setpriv --reuid=65534 --regid=65534 --clear-groups test -x '" + program_path() + "'").c_str()) != 0)
    return std::nullopt;
  return std::vector<std::string>{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
}

// ---------------------------------------------------------------------------
inline std::vector<std::string> traced_paths(const AlMailDir& dir, const World& w) {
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

inline std::string temp_path(const std::string& stem) {
  std::string pattern = (fs::temp_directory_path() / (stem + "-XXXXXX")).string();
  int fd = mkstemp(pattern.data());
  if (fd >= 0) ::close(fd);
  return pattern;
}

inline std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}


}  // namespace mail2ren::e2e::faults
