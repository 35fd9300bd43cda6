// The Windows build on a console: started through its runner (wine) on a
// pseudo-terminal that is the runner's controlling terminal, the program
// gets a real console whose keys come from the terminal. The same key rules
// as on a POSIX terminal: an Enter typed with a key answer, keys typed ahead,
// Ctrl-C at every prompt. The runner draws the console on the terminal in
// the terminal's locale, UTF-8 or C, and both are tried.

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace mail2ren::e2e {
namespace {

const char* const locales[] = {"C.UTF-8", "C"};

/// A prompt as the runner shows it in `locale`: the UTF-8 text itself, or in
/// the C locale every character beyond ASCII as "?", the full-width forms
/// of ASCII as ASCII.
std::string as_shown(const std::string& utf8_text, const std::string& locale) {
  if (locale != "C") return utf8_text;
  std::string shown;
  for (std::size_t i = 0; i < utf8_text.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8_text[i]);
    if (c < 0x80) {
      shown += static_cast<char>(c);
      ++i;
      continue;
    }
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    unsigned code = c & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < length && i + k < utf8_text.size(); ++k)
      code = (code << 6) | (static_cast<unsigned char>(utf8_text[i + k]) & 0x3F);
    shown += code >= 0xFF01 && code <= 0xFF5E ? static_cast<char>(code - 0xFF01 + 0x21) : '?';
    i += length;
  }
  return shown;
}

/// The screen as text: the console's cursor moves over a blank as blanks,
/// every other control sequence left out.
std::string screen_text(const std::string& raw) {
  std::string text;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\x1b' || i + 1 >= raw.size() || raw[i + 1] != '[') {
      text += raw[i];
      continue;
    }
    std::size_t end = i + 2;
    while (end < raw.size() && !(raw[end] >= 0x40 && raw[end] <= 0x7E)) ++end;
    if (end >= raw.size()) break;  // the rest of it has not come yet
    if (raw[end] == 'C') {
      const std::string count = raw.substr(i + 2, end - i - 2);
      text.append(count.empty() ? 1 : static_cast<std::size_t>(std::atoi(count.c_str())), ' ');
    }
    i = end;
  }
  return text;
}

class ConsoleSession {
 public:
  ConsoleSession(const AlMailDir& dir, const std::string& locale) : root_(dir.root()), locale_(locale) {
    std::istringstream runner(std::getenv("MAIL2REN_RUNNER"));
    for (std::string w; runner >> w;) words_.push_back(w);
    words_.push_back(program_path());
    start();
  }
  ~ConsoleSession() { stop(); }

  /// Reads until the prompt `utf8_text` has appeared after the last one
  /// waited for.
  bool wait_for(const std::string& utf8_text) {
    const std::string shown = as_shown(utf8_text, locale_);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
      const std::string text = screen_text(raw_);
      const std::size_t at = text.find(shown, seen_);
      if (at != std::string::npos) {
        seen_ = at + shown.size();
        return true;
      }
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (!read_some()) {
        if (!runner_gave_up() || ++starts_ > most_starts) return false;
        // Nothing of the program's came: the runner gave up, as wine now and
        // then does while many of its programs start. The keys typed so far
        // were the program's only input.
        stop();
        raw_.clear();
        start();
        if (!typed_.empty()) send(typed_);
      }
    }
  }

  void type(const std::string& keys) {
    if (nothing_shown()) typed_ += keys;
    send(keys);
  }

  /// The exit status, reading the screen meanwhile; -1 when it did not end.
  int wait_exit() {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (!read_some()) usleep(20000);
    }
    return -1;
  }

  /// True when the runner shows Japanese as it is.
  bool shows_japanese() const { return locale_ != "C"; }

  /// How often `utf8_text` is on the screen.
  std::size_t count(const std::string& utf8_text) const {
    const std::string shown = as_shown(utf8_text, locale_);
    const std::string text = screen_text(raw_);
    std::size_t n = 0;
    for (std::size_t p = 0; (p = text.find(shown, p)) != std::string::npos; p += shown.size()) ++n;
    return n;
  }

  std::string screen() const { return screen_text(raw_); }

 private:
  // A guard against a program that hangs, never a measure of one: wine
  // may take long to start while many of its programs run.
  static constexpr std::chrono::seconds patience{300};

  /// What the terminal has now, waiting a little for it; false once it has
  /// closed.
  bool read_some() {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(master_, &set);
    timeval tv{0, 100000};
    if (select(master_ + 1, &set, nullptr, nullptr, &tv) <= 0) return true;
    char buf[4096];
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    raw_.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  void send(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  void start() {
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");  // never a kill(-1) below
    if (pid_ == 0) {
      if (chdir(root_.c_str()) != 0) _exit(126);
      setenv("LC_ALL", locale_.c_str(), 1);
      setenv("TERM", "xterm", 1);
      std::vector<char*> argv;
      for (std::string& w : words_) argv.push_back(w.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
  }

  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

  /// Whether the screen has nothing of the program's yet: at most the
  /// terminal's own echo of the keys typed ahead.
  bool nothing_shown() const {
    const auto visible = [](const std::string& text) {
      std::string kept;
      for (const char c : text)
        if (c != ' ' && c != '\r' && c != '\n') kept += c;
      return kept;
    };
    return visible(typed_).starts_with(visible(screen_text(raw_)));
  }

  /// The terminal closed before the program showed anything: it always
  /// shows its menu first, and what came instead is nothing or the runner's.
  bool runner_gave_up() const { return nothing_shown() || from_the_runner(screen_text(raw_)); }

  static constexpr int most_starts = 5;
  std::filesystem::path root_;
  std::string locale_;
  std::vector<std::string> words_;
  int master_ = -1;
  pid_t pid_ = -1;
  int starts_ = 1;
  std::string raw_;
  std::string typed_;
  std::size_t seen_ = 0;
};

const std::string folder_prompt = "（番号）? ";
const std::string file_prompt = "ファイル名は? ";
const std::string purge_question = "(y/n/e)? ";
const std::string key_wait = "任意のキーを押してください";
const std::string ask_again = "もう一度入力してください";

void write_inbox(const AlMailDir& dir, const std::string& entry) {
  dir.write_profile({"inbox.box"});
  dir.write_box("default.box", "Default", {});
  dir.write_box("inbox.box", "inbox", {entry});
  dir.write_mail("m", {"Subject: hi"}, {"text"});
}

#define SKIP_UNLESS_ON_A_WINDOWS_CONSOLE() \
  if (!running_under_runner()) GTEST_SKIP() << "the Windows build on its runner's console"

TEST(WindowsConsole, AKeyAnswerTakesTheEnterTypedWithIt) {
  SKIP_UNLESS_ON_A_WINDOWS_CONSOLE();
  struct Case {
    std::string keys;  // typed at the purge question in one burst
    bool purged;
  };
  const Case cases[] = {{"n", false}, {"n\r", false}, {"n\r\n", false}, {"n\n", false}, {"y\r", true}};
  for (const char* locale : locales) {
    for (const Case& c : cases) {
      const std::string context = std::string(locale) + ": " + std::to_string(c.keys.size()) + " keys " + c.keys[0];
      AlMailDir dir;
      write_inbox(dir, "m=R");
      ConsoleSession console(dir, locale);
      ASSERT_TRUE(console.wait_for(folder_prompt)) << context << console.screen();
      console.type("1\r");
      ASSERT_TRUE(console.wait_for(file_prompt)) << context << console.screen();
      console.type("\r");
      ASSERT_TRUE(console.wait_for(purge_question)) << context << console.screen();
      console.type(c.keys);
      ASSERT_TRUE(console.wait_for(folder_prompt)) << context << console.screen();
      console.type("99\r");
      EXPECT_EQ(console.wait_exit(), 0) << context << console.screen();
      if (console.shows_japanese()) {
        EXPECT_EQ(console.count(ask_again), 0u) << context << console.screen();
      }
      EXPECT_EQ(console.count(purge_question), 1u) << context << console.screen();
      EXPECT_EQ(dir.exists("mailbox/m.wml"), !c.purged) << context;
      EXPECT_TRUE(dir.exists("tomoko.ren")) << context;
    }
  }
}

TEST(WindowsConsole, KeysTypedBeforeTheFirstPromptAnswerItAndTheNext) {
  SKIP_UNLESS_ON_A_WINDOWS_CONSOLE();
  // Typed while the runner starts the program: the terminal still has its
  // own line rules then, and gives Enter as LF.
  for (const char* locale : locales) {
    for (const std::string ahead : {"1\r", "1\r\r"}) {
      const std::string context = std::string(locale) + ": " + std::to_string(ahead.size()) + " keys ahead";
      AlMailDir dir;
      write_inbox(dir, "m=R");
      ConsoleSession console(dir, locale);
      console.type(ahead);
      if (ahead == "1\r") {
        ASSERT_TRUE(console.wait_for(file_prompt)) << context << console.screen();
        console.type("\r");
      }
      ASSERT_TRUE(console.wait_for(purge_question)) << context << console.screen();
      console.type("n");
      ASSERT_TRUE(console.wait_for(folder_prompt)) << context << console.screen();
      console.type("99\r");
      EXPECT_EQ(console.wait_exit(), 0) << context << console.screen();
      EXPECT_NE(dir.read("tomoko.ren").find("Subject: hi"), std::string::npos) << context;
      if (console.shows_japanese()) {
        EXPECT_EQ(console.count(ask_again), 0u) << context << console.screen();
      }
      EXPECT_TRUE(dir.exists("mailbox/m.wml")) << context;
      std::size_t files = 0;
      for (const auto& entry : std::filesystem::directory_iterator(dir.root())) files += entry.is_regular_file();
      EXPECT_EQ(files, 1u) << context << ": only tomoko.ren is written";
    }
  }
}

TEST(WindowsConsole, KeysTypedBeforeThePurgeQuestionDoNotAnswerIt) {
  SKIP_UNLESS_ON_A_WINDOWS_CONSOLE();
  for (const char* locale : locales) {
    AlMailDir dir;
    write_inbox(dir, "m=R");
    ConsoleSession console(dir, locale);
    ASSERT_TRUE(console.wait_for(folder_prompt)) << locale << console.screen();
    console.type("1\r");
    ASSERT_TRUE(console.wait_for(file_prompt)) << locale << console.screen();
    console.type("\ry");  // the y goes ahead while the folder is converted
    ASSERT_TRUE(console.wait_for(purge_question)) << locale << console.screen();
    console.type("n");
    ASSERT_TRUE(console.wait_for(folder_prompt)) << locale << console.screen();
    console.type("99\r");
    EXPECT_EQ(console.wait_exit(), 0) << locale << console.screen();
    EXPECT_EQ(console.count(purge_question), 1u) << locale << console.screen();
    EXPECT_TRUE(dir.exists("mailbox/m.wml")) << locale;
  }
}

TEST(WindowsConsole, NinetyNineAndEEndTheSystemAndTheErrorReportWaitsForAKey) {
  SKIP_UNLESS_ON_A_WINDOWS_CONSOLE();
  struct Case {
    std::string entry;
    std::vector<std::pair<std::string, std::string>> steps;  // wait for this, then type that
    int status;
  };
  const Case cases[] = {
      {"m=R", {{folder_prompt, "99\r"}}, 0},
      {"m=R", {{folder_prompt, "1\r"}, {file_prompt, "\r"}, {purge_question, "e"}}, 0},
      {"missing=R", {{folder_prompt, "1\r"}, {file_prompt, "\r"}, {key_wait, "k"}}, 1},
  };
  for (const char* locale : locales) {
    for (const Case& c : cases) {
      const std::string context = std::string(locale) + ": " + c.steps.back().second;
      AlMailDir dir;
      write_inbox(dir, c.entry);
      ConsoleSession console(dir, locale);
      for (const auto& [prompt, keys] : c.steps) {
        ASSERT_TRUE(console.wait_for(prompt)) << context << console.screen();
        console.type(keys);
      }
      EXPECT_EQ(console.wait_exit(), c.status) << context << console.screen();
      EXPECT_TRUE(dir.exists("mailbox/m.wml")) << context;
    }
  }
}

TEST(WindowsConsole, CtrlCAtAnyPromptStopsTheSystemAndDeletesNothing) {
  SKIP_UNLESS_ON_A_WINDOWS_CONSOLE();
  struct Case {
    std::string entry;
    std::vector<std::pair<std::string, std::string>> steps;  // wait for this, then type that
  };
  const Case cases[] = {
      {"m=R", {{folder_prompt, "\x03"}}},
      {"m=R", {{folder_prompt, "1\r"}, {file_prompt, "\x03"}}},
      {"m=R", {{folder_prompt, "1\r"}, {file_prompt, "\r"}, {purge_question, "\x03"}}},
      {"missing=R", {{folder_prompt, "1\r"}, {file_prompt, "\r"}, {key_wait, "\x03"}}},
  };
  for (const char* locale : locales) {
    for (const Case& c : cases) {
      const std::string context = std::string(locale) + ": " + c.entry + " at step " + std::to_string(c.steps.size());
      AlMailDir dir;
      write_inbox(dir, c.entry);
      const std::string box = dir.read("mailbox/inbox.box");
      ConsoleSession console(dir, locale);
      for (const auto& [prompt, keys] : c.steps) {
        ASSERT_TRUE(console.wait_for(prompt)) << context << console.screen();
        console.type(keys);
      }
      EXPECT_EQ(console.wait_exit(), 130) << context << console.screen();
      EXPECT_TRUE(dir.exists("mailbox/m.wml")) << context;
      EXPECT_EQ(dir.read("mailbox/inbox.box"), box) << context;
    }
  }
}

}  // namespace
}  // namespace mail2ren::e2e
