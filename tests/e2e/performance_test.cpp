// What the speed of the conversion must not cost: the same bytes as ever for
// a generated folder; every record written before a stop signal or a failure
// in the card file; a mail counter that shows every value on a pipe and keeps
// up with the work on a screen without costing more than it.

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace mail2ren::e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int large_folder_mails = 20000;
constexpr std::string_view record_end = "#E\r\n\r\n";

std::filesystem::path source_dir() { return std::filesystem::path(MAIL2REN_SAMPLE_DIR).parent_path().parent_path(); }

/// Byte count and FNV-1a hash: enough to notice any changed byte.
struct Fingerprint {
  std::size_t size;
  std::uint64_t hash;
  bool operator==(const Fingerprint&) const = default;
};

Fingerprint fingerprint(std::string_view bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return {bytes.size(), h};
}

std::ostream& operator<<(std::ostream& out, const Fingerprint& f) {
  return out << "{" << f.size << ", 0x" << std::hex << f.hash << std::dec << "}";
}

std::size_t count_of(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

/// The counter's drawings "\r 12 " in console text, in order.
std::vector<int> counter_values(std::string_view text) {
  std::vector<int> values;
  for (std::size_t at = text.find("\r "); at != std::string_view::npos; at = text.find("\r ", at + 1)) {
    std::size_t end = at + 2;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end > at + 2 && end < text.size() && text[end] == ' ') values.push_back(std::stoi(std::string(text.substr(at + 2, end - at - 2))));
  }
  return values;
}

// --- The bytes of a generated folder ------------------------------------

// The benchmark's generator writes the folder, so this also notices a change
// of the generator; when the card format or the generator changes on
// purpose, the new fingerprints go here.
TEST(GeneratedFolder, ConvertsToTheBytesItAlwaysGave) {
  if (std::system("python3 --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "bench/make-mailbox needs python3";
  AlMailDir dir;
  const std::string command = "python3 '" + (source_dir() / "bench" / "make-mailbox").string() + "' '" +
                              dir.root().string() + "' --mails 400 --seed 1997";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  RunResult r = dir.run("1\nout\nn99\n");
  ASSERT_EQ(r.status, 0) << utf8(r.out);
  EXPECT_EQ(fingerprint(dir.read("out.ren")), (Fingerprint{1743960, 0xf66184217cc0566eull}));
  // The console too: every counter value, the zone, month and end-of-file
  // reports of the generated folder, the dialogue around them.
  EXPECT_EQ(fingerprint(r.out), (Fingerprint{3359, 0x1b73de5394bce7b1ull})) << utf8(r.out);
}

// The benchmark itself, on folders far too small for its figures to mean
// anything: it runs through and shows every figure.
TEST(Benchmark, ASmallRunShowsEveryFigure) {
  if (running_under_runner()) GTEST_SKIP() << "the benchmark starts the native program";
  if (std::system("python3 --version >/dev/null 2>&1 && test -x /usr/bin/time") != 0)
    GTEST_SKIP() << "the benchmark needs python3 and GNU time";
  AlMailDir dir;
  const std::string command = "python3 '" + (source_dir() / "bench" / "run-benchmark").string() + "' --program '" +
                              program_path() + "' --mails 30 --runs 1 --work '" + dir.root().string() +
                              "' > '" + (dir.root() / "report").string() + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << dir.read("report");
  const std::string report = dir.read("report");
  for (const char* figure :
       {"conversion / cat", "convert --all / dialogue", "purge / rm", "peak memory (MB)", "5N / N", "rm 5N / N",
        "of each round: ", "work directory: ", "card file of N: "})
    EXPECT_NE(report.find(figure), std::string::npos) << figure << "\n" << report;
}

// --- Body lines copied in runs ---------------------------------------------

// The body goes to the card file in runs of whole lines straight from the
// read block; every way a line can end must still come out as the line
// reader makes it.
TEST(BodyLines, EndAsTheLineReaderEndsThem) {
  constexpr std::size_t block = 64 * 1024;
  const std::string head = "Subject: s\r\n\r\n";
  struct Case {
    const char* what;
    std::string body;
    std::string card_body;
  };
  const Case cases[] = {
      {"plain lines", "a\r\nb\r\n", "a\r\nb\r\n"},
      {"a last line without line end", "a\r\nbc", "a\r\nbc\r\n"},
      {"a last single byte, a line of its own", "a\r\nb", "a\r\nb\r\n"},
      {"a lone CR", "a\rb\r\n", "a\r\nb\r\n"},
      {"a lone LF, which is text", "a\nb\r\n", "a\nb\r\n"},
      {"a final end-of-file mark", "a\r\n\x1a", "a\r\n"},
      {"NUL bytes", std::string("a\0b\r\nc\r\n", 8), "ab\r\nc\r\n"},
      {"directives between plain lines", "a\r\n#T\r\n#S\r\nb\r\n", "a\r\n'#T\r\n#S\r\nb\r\n"},
      {"an end-of-file mark inside", "a\r\nb\x1a" "c\r\nd\r\n", "a\r\nb\r\nd\r\n"},
      {"a line across two blocks", "a\r\n" + std::string(block, 'x') + "\r\n#k\r\n",
       "a\r\n" + std::string(block, 'x') + "\r\n'#k\r\n"},
      {"CR LF across two blocks", std::string(block - head.size() - 1, 'y') + "\r\nz\r\n",
       std::string(block - head.size() - 1, 'y') + "\r\nz\r\n"},
      {"CR as the last byte of the file", "a\r\nb\r", "a\r\nb\r\n"},
  };
  AlMailDir dir;
  std::vector<std::string> entries;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    dir.write("mailbox/c" + std::to_string(i) + ".wml", head + cases[i].body);
    entries.push_back("c" + std::to_string(i) + "=R");
  }
  dir.write_profile({"cases.box"});
  dir.write_box("default.box", "Inbox", {});
  dir.write_box("cases.box", "cases", entries);
  RunResult r = dir.run("1\nout\nn99\n");
  ASSERT_EQ(r.status, 0);

  // Every record ends its head with the subject keyword line and an empty
  // line, and its body with "#E" and an empty line.
  const std::string card = dir.read("out.ren");
  const std::string body_start = sjis("▼s▲") + "\r\n\r\n";
  std::size_t at = 0;
  for (const Case& c : cases) {
    std::size_t begin = card.find(body_start, at);
    ASSERT_NE(begin, std::string::npos) << c.what;
    begin += body_start.size();
    std::size_t end = card.find(record_end, begin);
    ASSERT_NE(end, std::string::npos) << c.what;
    EXPECT_EQ(card.substr(begin, end - begin), c.card_body) << c.what;
    at = end;
  }
}

// --- A large folder --------------------------------------------------------

/// Folder 1 "big" lists 20,000 small mails; folder 2 "broken" lists the same
/// with one missing message file in the middle; folder 3 "reports" the same
/// with a mail of an unknown zone and one with an end-of-file mark.
class LargeFolder : public ::testing::Test {
 protected:
  static constexpr int broken_at = 15000;
  static constexpr int zone_at = 12345;
  static constexpr int eof_mark_at = 16000;

  static void SetUpTestSuite() {
    dir_ = new AlMailDir;
    std::vector<std::string> big, broken, reports;
    for (int i = 1; i <= large_folder_mails; ++i) {
      const std::string name = "m" + std::to_string(i);
      dir_->write("mailbox/" + name + ".wml", crlf_lines({"From: Taro <taro@example.jp>", "Subject: mail " + std::to_string(i),
                                                          "", "Body of mail " + std::to_string(i) + ".", "#Top ten"}));
      big.push_back(name + "=R");
      broken.push_back(i == broken_at ? "missing=R" : name + "=R");
      reports.push_back(i == zone_at ? "zone=R" : i == eof_mark_at ? "mark=R" : name + "=R");
    }
    dir_->write_mail("zone", {"Date: Fri, 4 Jul 1997 12:34:56 XYZ", "Subject: zone"}, {"text"});
    dir_->write_mail("mark", {"Subject: mark"}, {"before\x1a" "after"});
    dir_->write_profile({"big.box", "broken.box", "reports.box"});
    dir_->write_box("default.box", "Inbox", {});
    dir_->write_box("big.box", "big", big);
    dir_->write_box("broken.box", "broken", broken);
    dir_->write_box("reports.box", "reports", reports);
    RunResult r = dir_->run("1\nfull\nn99\n");
    ASSERT_EQ(r.status, 0);
    full_ = new std::string(dir_->read("full.ren"));
  }

  static void TearDownTestSuite() {
    delete full_;
    delete dir_;
  }

  /// The card file of the whole folder 1.
  static const std::string& full() { return *full_; }
  static const AlMailDir& dir() { return *dir_; }

  /// Checks that `card` is the first whole records of the full conversion,
  /// perhaps followed by part of the next one, and gives their number.
  static std::size_t whole_records(const std::string& card) {
    EXPECT_EQ(full().compare(0, card.size(), card), 0) << "the card file is not what the conversion writes";
    return count_of(card, record_end);
  }

 private:
  static inline AlMailDir* dir_ = nullptr;
  static inline std::string* full_ = nullptr;
};

TEST_F(LargeFolder, TheFullConversionHasEveryRecord) {
  EXPECT_EQ(count_of(full(), record_end), static_cast<std::size_t>(large_folder_mails));
  EXPECT_EQ(count_of(full(), "'#Top ten\r\n"), static_cast<std::size_t>(large_folder_mails));
}

TEST_F(LargeFolder, AFailureInTheMiddleKeepsEveryRecordBeforeIt) {
  RunResult r = dir().run("2\nbroken\nx");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(sjis("エラー[63]")), std::string::npos) << utf8(r.out.substr(r.out.size() - 300));
  const std::string card = dir().read("broken.ren");
  EXPECT_EQ(whole_records(card), static_cast<std::size_t>(broken_at - 1));
  EXPECT_TRUE(card.ends_with(record_end));
}

/// The program converting folder 1 into `target`.ren, stopped by `signal`
/// once the card file holds `bytes`.
RunResult stop_in_the_middle(const AlMailDir& dir, const std::string& target, int signal, std::uintmax_t bytes) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");  // never a kill(-1) below
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    if (chdir(dir.root().c_str()) != 0) _exit(126);
    setenv("LC_ALL", "C", 1);
    execl(program_path().c_str(), program_path().c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  const std::string answers = "1\n" + target + "\n";
  EXPECT_EQ(write(in[1], answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));

  // Standard output is not read until the signal has gone: once its pipe is
  // full the program waits there, in the middle of the folder, so the signal
  // cannot come after the end.
  const std::filesystem::path card = dir.root() / (target + ".ren");
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  std::error_code ec;
  while (std::filesystem::file_size(card, ec) < bytes || ec) {
    if (Clock::now() > deadline) {
      ADD_FAILURE() << "the card file did not grow";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(pid, signal);

  RunResult result;
  char buffer[65536];
  while (Clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    result.out.append(buffer, static_cast<std::size_t>(n));
  }
  kill(pid, SIGKILL);  // in case it is still running past the deadline
  close(out[0]);
  close(in[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

TEST_F(LargeFolder, AStopSignalLeavesTheRecordsUpToTheCounter) {
  if (running_under_runner()) GTEST_SKIP() << "POSIX stop signals";
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    RunResult r = stop_in_the_middle(dir(), "stopped", signal, 256 * 1024);
    EXPECT_EQ(r.status, 128 + signal);

    // On a pipe every value is written, one after another.
    const std::vector<int> values = counter_values(r.out);
    ASSERT_FALSE(values.empty());
    for (std::size_t i = 0; i < values.size(); ++i) ASSERT_EQ(values[i], static_cast<int>(i) + 1);
    const auto reached = static_cast<std::size_t>(values.back());
    EXPECT_LT(reached, static_cast<std::size_t>(large_folder_mails)) << "the signal came after the end";

    const std::size_t records = whole_records(dir().read("stopped.ren"));
    EXPECT_GE(records + 1, reached);
    EXPECT_LE(records, reached);
    std::filesystem::remove(dir().root() / "stopped.ren");
  }
}

/// The program on a pseudo-terminal, answered by the test.
class Screen {
 public:
  explicit Screen(const AlMailDir& dir) {
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      if (chdir(dir.root().c_str()) != 0) _exit(126);
      setenv("LC_ALL", "C", 1);
      setenv("TERM", "dumb", 1);
      execl(program_path().c_str(), program_path().c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Screen() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
  }

  /// Reads until `text` has appeared after what was waited for before;
  /// `on_read` sees the screen after every piece.
  template <class OnRead>
  bool wait_for(std::string_view text, OnRead on_read) {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (screen_.find(text, seen_) == std::string::npos) {
      if (Clock::now() > deadline) return false;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[4096];
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return false;
      screen_.append(buffer, static_cast<std::size_t>(n));
      on_read(screen_);
    }
    seen_ = screen_.find(text, seen_) + text.size();
    return true;
  }
  bool wait_for(std::string_view text) {
    return wait_for(text, [](const std::string&) {});
  }

  void type(std::string_view keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }
  const std::string& text() const { return screen_; }
  std::size_t seen() const { return seen_; }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  std::string screen_;
  std::size_t seen_ = 0;
};

TEST_F(LargeFolder, OnAScreenTheCounterKeepsUpWithoutADrawingPerMail) {
  if (running_under_runner()) GTEST_SKIP() << "a POSIX pseudo-terminal";
  const std::filesystem::path card = dir().root() / "screen.ren";
  Screen screen(dir());
  ASSERT_TRUE(screen.wait_for(sjis("（番号）? ")));
  screen.type("3\n");
  ASSERT_TRUE(screen.wait_for(sjis("ファイル名は? ")));
  const std::size_t start = screen.seen();
  screen.type("screen\n");
  const auto begun = Clock::now();

  // The first drawing reaches the screen while the records are still being
  // written, not when the console's buffer happens to be written out.
  std::uintmax_t card_size_at_first_drawing = 0;
  bool drawn = false;
  ASSERT_TRUE(screen.wait_for("(y/n/e)? ", [&](const std::string& text) {
    if (drawn || counter_values(std::string_view(text).substr(start)).empty()) return;
    drawn = true;
    std::error_code ec;
    card_size_at_first_drawing = std::filesystem::file_size(card, ec);
  }));
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begun);
  EXPECT_LT(card_size_at_first_drawing, std::filesystem::file_size(card));

  const std::string shown = screen.text().substr(start);
  const std::vector<int> values = counter_values(shown);
  ASSERT_FALSE(values.empty());
  // About 30 drawings a second, and one for each line ended in between and
  // for the final value.
  EXPECT_LE(values.size(), static_cast<std::size_t>(took.count() / 30 + 1 + 3)) << took.count() << " ms";
  EXPECT_EQ(values.back(), large_folder_mails);
  EXPECT_NE(shown.find("\r 20000 \r\n"), std::string::npos);
  // The reports continue the row of the mail they are about (the terminal
  // shows each line end as CR LF).
  EXPECT_NE(shown.find("\r 12345    " + sjis("未登録時刻コード日本時扱い:番号") + " 12345  XYZ\r\n"), std::string::npos)
      << utf8(shown);
  EXPECT_NE(shown.find("\r 16000 " + std::string(13, ' ') + "^z\r\n"), std::string::npos) << utf8(shown);
  screen.type("n");
  ASSERT_TRUE(screen.wait_for(sjis("（番号）? ")));
  screen.type("99\n");
}

}  // namespace
}  // namespace mail2ren::e2e
