// The program on a real terminal (a pseudo-terminal): keys without Enter,
// colours, and the terminal's modes as they were on every way out.

#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace mail2ren::e2e {
namespace {

class PtySession {
 public:
  explicit PtySession(const AlMailDir& dir, bool no_colour = false) {
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");  // never a kill(-1) below
    if (pid_ == 0) {
      if (chdir(dir.root().c_str()) != 0) _exit(126);
      setenv("LC_ALL", "C", 1);
      setenv("TERM", "xterm", 1);
      if (no_colour)
        setenv("NO_COLOR", "1", 1);
      else
        unsetenv("NO_COLOR");
      std::string program = program_path();
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    tcgetattr(master_, &initial_);
  }
  ~PtySession() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
  }

  /// Reads until `text` has appeared (false if the program ends first or
  /// hangs).
  bool wait_for(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + patience;
    while (screen_.find(text, seen_) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      fd_set set;
      FD_ZERO(&set);
      FD_SET(master_, &set);
      timeval tv{0, 100000};
      if (select(master_ + 1, &set, nullptr, nullptr, &tv) > 0) {
        char buf[4096];
        ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) return false;
        screen_.append(buf, static_cast<std::size_t>(n));
      }
    }
    seen_ = screen_.find(text, seen_) + text.size();
    return true;
  }

  void type(const std::string& keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }

  int wait_exit() {
    // What is left is read onto the screen, so that the program never blocks on a full terminal.
    auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      fd_set set;
      FD_ZERO(&set);
      FD_SET(master_, &set);
      timeval tv{0, 20000};
      char buf[4096];
      if (select(master_ + 1, &set, nullptr, nullptr, &tv) > 0) {
        ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0)
          screen_.append(buf, static_cast<std::size_t>(n));
        else
          usleep(20000);
      }
    }
    return -1;
  }

  /// Waits until the program has taken the terminal out of its line mode,
  /// as a key prompt does (false if it never does).
  bool wait_for_key_mode() const {
    auto deadline = std::chrono::steady_clock::now() + patience;
    for (termios now{}; tcgetattr(master_, &now) == 0 && (now.c_lflag & ICANON);) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      usleep(1000);
    }
    return true;
  }

  bool modes_as_at_start() const {
    termios now{};
    tcgetattr(master_, &now);
    return now.c_lflag == initial_.c_lflag && now.c_iflag == initial_.c_iflag &&
           now.c_cc[VMIN] == initial_.c_cc[VMIN];
  }

  pid_t pid() const { return pid_; }
  const std::string& screen() const { return screen_; }

 private:
  // A guard against a program that hangs, never a measure of one.
  static constexpr std::chrono::seconds patience{120};

  int master_ = -1;
  pid_t pid_ = -1;
  termios initial_{};
  std::string screen_;
  std::size_t seen_ = 0;
};

void write_inbox(const AlMailDir& dir, const std::string& entry) {
  dir.write_profile({"inbox.box"});
  dir.write_box("default.box", "Default", {});
  dir.write_box("inbox.box", "inbox", {entry});
  dir.write_mail("m", {"Subject: hi"}, {"text"});
}

/// Answers the menu with 1 and the file prompt with Enter.
bool choose_folder_1_and_the_default_file(PtySession& pty) {
  if (!pty.wait_for("? ")) return false;
  pty.type("1\r");
  if (!pty.wait_for("? ")) return false;  // the file name prompt
  pty.type("\r");
  return true;
}

TEST(Terminal, AKeyNeedsNoEnterAndColoursAppear) {
  if (running_under_runner()) GTEST_SKIP() << "a POSIX pseudo-terminal";
  AlMailDir dir;
  write_inbox(dir, "m=R");
  PtySession pty(dir);
  ASSERT_TRUE(choose_folder_1_and_the_default_file(pty));
  ASSERT_TRUE(pty.wait_for("(y/n/e)? "));
  pty.type("n");  // no Enter
  ASSERT_TRUE(pty.wait_for("? "));
  pty.type("99\r");
  EXPECT_EQ(pty.wait_exit(), 0);
  EXPECT_NE(pty.screen().find("\x1b[96m<inbox>"), std::string::npos);  // the folder name in cyan
  EXPECT_NE(pty.screen().find("\x1b[93m"), std::string::npos);         // hints in yellow
  EXPECT_NE(pty.screen().find('\a'), std::string::npos);               // the purge question's bell
  EXPECT_TRUE(pty.modes_as_at_start());
  EXPECT_TRUE(dir.exists("mailbox/m.wml"));
}

TEST(Terminal, ModesAreRestoredAfterAnErrorReport) {
  if (running_under_runner()) GTEST_SKIP() << "a POSIX pseudo-terminal";
  AlMailDir dir;
  write_inbox(dir, "missing=R");
  PtySession pty(dir);
  ASSERT_TRUE(choose_folder_1_and_the_default_file(pty));
  ASSERT_TRUE(pty.wait_for(sjis("任意のキーを押してください")));
  pty.type("k");
  EXPECT_EQ(pty.wait_exit(), 1);
  EXPECT_TRUE(pty.modes_as_at_start());
}

TEST(Terminal, ModesAreRestoredAfterTheKeyThatEndsTheSystem) {
  if (running_under_runner()) GTEST_SKIP() << "a POSIX pseudo-terminal";
  AlMailDir dir;
  write_inbox(dir, "m=R");
  PtySession pty(dir);
  ASSERT_TRUE(choose_folder_1_and_the_default_file(pty));
  ASSERT_TRUE(pty.wait_for("(y/n/e)? "));
  pty.type("e");
  EXPECT_EQ(pty.wait_exit(), 0);
  EXPECT_TRUE(pty.modes_as_at_start());
  EXPECT_TRUE(dir.exists("mailbox/m.wml"));
}

TEST(Terminal, ModesAreRestoredWhenAStopSignalArrivesDuringAKeyWait) {
  if (running_under_runner()) GTEST_SKIP() << "a POSIX pseudo-terminal";
  AlMailDir dir;
  write_inbox(dir, "m=R");
  PtySession pty(dir);
  ASSERT_TRUE(choose_folder_1_and_the_default_file(pty));
  ASSERT_TRUE(pty.wait_for("(y/n/e)? "));
  ASSERT_TRUE(pty.wait_for_key_mode());
  kill(pty.pid(), SIGTERM);
  EXPECT_EQ(pty.wait_exit(), 128 + SIGTERM);
  EXPECT_TRUE(pty.modes_as_at_start());
  EXPECT_NE(dir.read("tomoko.ren").find("#E\r\n\r\n"), std::string::npos);
}

TEST(Terminal, NoColourWhenAskedNotAndNeverOnAPipe) {
  if (running_under_runner()) GTEST_SKIP() << "a POSIX pseudo-terminal";
  AlMailDir dir;
  write_inbox(dir, "m=R");
  PtySession pty(dir, /*no_colour=*/true);
  ASSERT_TRUE(choose_folder_1_and_the_default_file(pty));
  ASSERT_TRUE(pty.wait_for("(y/n/e)? "));
  pty.type("n99\r");
  EXPECT_EQ(pty.wait_exit(), 0);
  EXPECT_EQ(pty.screen().find('\x1b'), std::string::npos);

  RunResult piped = dir.run("1\n\nn99\n");
  EXPECT_EQ(piped.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(piped.out.find('\a'), std::string::npos);
}

const std::string purge_question = "(y/n/e)? ";

/// How often the purge question was shown.
std::size_t questions_on(const std::string& screen) {
  std::size_t n = 0;
  for (std::size_t p = 0; (p = screen.find(purge_question, p)) != std::string::npos; p += purge_question.size()) ++n;
  return n;
}

TEST(Terminal, TheEnterAfterAKeyAnswerIsNotTheNextAnswer) {
  if (running_under_runner()) GTEST_SKIP() << "a POSIX pseudo-terminal";
  struct Case {
    std::string answer;  // typed at the purge question
    std::string line_end;  // typed a moment later
    std::size_t questions;  // the question shown this often
    bool purged;
  };
  const Case cases[] = {
      {"n", "\r", 1, false},
      {"n", "\n", 1, false},
      {"n", "\r\n", 1, false},
      {"n\r", "", 1, false},  // in one burst: there before the next prompt
      {"y", "\r", 1, true},   // while the purge runs
      {"x", "\r", 2, false},  // the key prompt asks again, and not once more for the Enter
  };
  for (const Case& c : cases) {
    const std::string context = c.answer + " then " + std::to_string(c.line_end.size()) + " bytes";
    AlMailDir dir;
    write_inbox(dir, "m=R");
    PtySession pty(dir);
    ASSERT_TRUE(choose_folder_1_and_the_default_file(pty)) << context;
    ASSERT_TRUE(pty.wait_for(purge_question)) << context;
    pty.type(c.answer);
    usleep(50000);  // Enter a moment after the key, as a hand types them
    if (!c.line_end.empty()) pty.type(c.line_end);
    if (c.answer == "x") {
      ASSERT_TRUE(pty.wait_for(purge_question)) << context;
      pty.type("n");
    }
    ASSERT_TRUE(pty.wait_for(sjis("（番号）? "))) << context;
    usleep(300000);
    pty.type("99\r");
    EXPECT_EQ(pty.wait_exit(), 0) << context;
    EXPECT_EQ(pty.screen().find(sjis("もう一度入力してください")), std::string::npos) << context;
    EXPECT_EQ(questions_on(pty.screen()), c.questions) << context;
    EXPECT_EQ(dir.exists("mailbox/m.wml"), !c.purged) << context;
  }
}

TEST(Terminal, AnEscapeSequenceIsOneKeyAndTheKeysAfterItCount) {
  if (running_under_runner()) GTEST_SKIP() << "a POSIX pseudo-terminal";
  const std::string keys[] = {
      "\x1b",         // ESC alone
      "\x1b[D",       // an arrow key
      "\x1b[1;5C",    // an arrow key with Ctrl
      "\x1b[15~",     // F5
      "\x1bOP",       // F1
  };
  for (const std::string& key : keys) {
    const std::string context = key.substr(1);
    AlMailDir dir;
    write_inbox(dir, "m=R");
    PtySession pty(dir);
    ASSERT_TRUE(choose_folder_1_and_the_default_file(pty)) << context;
    ASSERT_TRUE(pty.wait_for(purge_question)) << context;
    pty.type(key + "n");  // in one burst, as a quick hand or a paste gives them
    ASSERT_TRUE(pty.wait_for(sjis("（番号）? "))) << context;
    pty.type("99\r");
    EXPECT_EQ(pty.wait_exit(), 0) << context;
    EXPECT_EQ(questions_on(pty.screen()), 2u) << context;  // the sequence asked again, once
    EXPECT_TRUE(dir.exists("mailbox/m.wml")) << context;
  }
}

TEST(Terminal, KeysTypedBeforeThePurgeQuestionDoNotAnswerIt) {
  if (running_under_runner()) GTEST_SKIP() << "a POSIX pseudo-terminal";
  AlMailDir dir;
  write_inbox(dir, "m=R");
  PtySession pty(dir);
  ASSERT_TRUE(pty.wait_for("? "));
  pty.type("1\r");
  ASSERT_TRUE(pty.wait_for("? "));
  pty.type("\ry");  // the y goes ahead while the folder is converted
  ASSERT_TRUE(pty.wait_for(purge_question));
  usleep(300000);
  EXPECT_TRUE(dir.exists("mailbox/m.wml"));
  pty.type("n");
  ASSERT_TRUE(pty.wait_for(sjis("（番号）? ")));
  pty.type("99\r");
  EXPECT_EQ(pty.wait_exit(), 0);
  EXPECT_TRUE(dir.exists("mailbox/m.wml"));
}

TEST(Terminal, CtrlCAtAnyPromptStopsTheSystemAndDeletesNothing) {
  if (running_under_runner()) GTEST_SKIP() << "a POSIX pseudo-terminal";
  struct Case {
    std::string entry;
    std::vector<std::pair<std::string, std::string>> steps;  // wait for this, then type that
  };
  const Case cases[] = {
      {"m=R", {{"? ", "\x03"}}},                                      // the folder number
      {"m=R", {{"? ", "1\r"}, {"? ", "\x03"}}},                       // the file name
      {"m=R", {{"? ", "1\r"}, {"? ", "\r"}, {purge_question, "\x03"}}},  // the purge question
      {"missing=R", {{"? ", "1\r"}, {"? ", "\r"}, {sjis("任意のキーを押してください"), "\x03"}}},
  };
  for (const Case& c : cases) {
    const std::string context = c.entry + " at step " + std::to_string(c.steps.size());
    AlMailDir dir;
    write_inbox(dir, c.entry);
    const std::string box = dir.read("mailbox/inbox.box");
    PtySession pty(dir);
    for (const auto& [prompt, keys] : c.steps) {
      ASSERT_TRUE(pty.wait_for(prompt)) << context;
      usleep(100000);  // the prompt is waiting for its answer
      pty.type(keys);
    }
    EXPECT_EQ(pty.wait_exit(), 128 + SIGINT) << context;
    EXPECT_TRUE(pty.modes_as_at_start()) << context;
    EXPECT_TRUE(dir.exists("mailbox/m.wml")) << context;
    EXPECT_EQ(dir.read("mailbox/inbox.box"), box) << context;
  }
}

}  // namespace
}  // namespace mail2ren::e2e
