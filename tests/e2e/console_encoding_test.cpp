// The console's encoding as a user meets it: the menu on a real terminal
// (a pseudo-terminal) under locales that are installed or only named, the
// overrides, the hint for the C locale, and --help in the console's
// language. The card files never depend on any of it.

#include <clocale>
#include <pty.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace mail2ren::e2e {
namespace {

using Env = std::map<std::string, std::string>;

/// Every variable that takes part in the decision, so that the tests see
/// only what each case sets.
const char* const encoding_variables[] = {"LC_ALL", "LC_CTYPE", "LANG", "LANGUAGE", "MAIL2REN_ENCODING"};

// What one run on the pseudo-terminal leaves behind. The two streams are kept apart so that a test
// can check the menu's bytes and the hint on standard error separately.
struct PtyResult {
  // The exit code, or 128 plus the signal's number for a killed program. It stays -1 only when
  // pipe() failed and no program was started, so a check for status 0 then fails.
  int status = -1;
  std::string screen;  ///< what the terminal received on standard output
  std::string err;     ///< standard error, kept apart on a pipe
};

/// Starts the program on a pseudo-terminal (standard error on a pipe of its
/// own), types `answer` at the first "? " and reads everything until it ends.
PtyResult run_on_terminal(const AlMailDir& dir, const Env& env, const std::vector<std::string>& args,
                          const std::string& answer) {
  int err_pipe[2];
  if (pipe(err_pipe) != 0) return {};
  int master = -1;
  // The child gets the new terminal as its standard input, output and error; the parent holds the
  // other end in `master`. The child then moves its standard error to the pipe.
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) throw std::runtime_error("forkpty failed");  // never a kill(-1) below
  if (pid == 0) {
    // After dup2 both original pipe descriptors are closed, which leaves descriptor 2 as the
    // child's only write end. The parent then sees the end of the pipe when the program ends.
    dup2(err_pipe[1], 2);
    close(err_pipe[0]);
    close(err_pipe[1]);
    // _exit skips the exit handlers and buffered output that the fork copied from the test
    // process. Status 126 means the directory could not be entered, 127 below that the program
    // could not be started.
    if (chdir(dir.root().c_str()) != 0) _exit(126);
    // The unsetting has to come before the case's own variables are set; the other way round it
    // would wipe them, and without it the tester's own locale would take part.
    for (const char* name : encoding_variables) unsetenv(name);
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    // Set after the case's variables, so the terminal type and the colour setting are the same in
    // each run whatever `env` holds.
    setenv("TERM", "xterm", 1);
    setenv("NO_COLOR", "1", 1);
    std::string program = program_path();
    std::vector<char*> argv{program.data()};
    // execv takes pointers to non-const char but does not change the strings, so the cast is only
    // for its signature. The list must end with a null pointer.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // The parent's copy of the write end must go as well. While it is open, reading the pipe never
  // reports the end, and the loop below would run on to its deadline.
  close(err_pipe[1]);
  PtyResult result;
  // An empty answer counts as already given, so nothing is typed.
  bool answered = answer.empty();
  bool screen_open = true, err_open = true;
  // One limit for the whole run, not for each read. A program that hangs or keeps waiting for
  // input is stopped after 20 seconds.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((screen_open || err_open) && std::chrono::steady_clock::now() < deadline) {
    fd_set set;
    FD_ZERO(&set);
    // A stream that has ended is left out of the set. It would count as readable at once on each
    // turn, and the loop would spin without waiting.
    if (screen_open) FD_SET(master, &set);
    if (err_open) FD_SET(err_pipe[0], &set);
    // The set and the timeout are rebuilt on each turn because select may change both. The wait of
    // 100 ms lets a silent program still be measured against the deadline.
    timeval tv{0, 100000};
    if (select(std::max(master, err_pipe[0]) + 1, &set, nullptr, nullptr, &tv) <= 0) continue;
    char buf[4096];
    if (screen_open && FD_ISSET(master, &set)) {
      ssize_t n = read(master, buf, sizeof buf);
      // The terminal's end shows as EIO once the program has gone.
      if (n <= 0) screen_open = false;
      else result.screen.append(buf, static_cast<std::size_t>(n));
    }
    if (err_open && FD_ISSET(err_pipe[0], &set)) {
      ssize_t n = read(err_pipe[0], buf, sizeof buf);
      if (n <= 0) err_open = false;
      else result.err.append(buf, static_cast<std::size_t>(n));
    }
    // The whole screen so far is searched, not only the last chunk, because "?" and the space may
    // arrive in two reads. The prompt ends in these two ASCII bytes in all three encodings, so one
    // test serves them all.
    if (!answered && result.screen.find("? ") != std::string::npos) {
      answered = true;
      if (write(master, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) break;
    }
  }
  int status = 0;
  // A stream still open here means that the deadline passed or the answer could not be typed in
  // full. Without the kill, waitpid could block for good on a program that waits for input.
  if (screen_open || err_open) kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  close(master);
  close(err_pipe[0]);
  // The shell's convention: exit code 2 gives 2, and a program ended by the SIGKILL above (signal
  // 9) gives 128 + 9 = 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

/// The menu's texts in each console encoding: the inbox title, the menu's
/// end and the folder prompt.
struct MenuTexts {
  std::string inbox, end, prompt;
};
const MenuTexts utf8_menu{"受信箱", "99=終了", "どのフォルダを知子化しますか（番号）? "};
// Built from utf8_menu at start-up. Objects in one source file are initialised in the order of
// their definitions, so utf8_menu must stay above this line.
const MenuTexts cp932_menu{sjis(utf8_menu.inbox), sjis(utf8_menu.end), sjis(utf8_menu.prompt)};
// Written out as bytes, so the expected EUC-JP text does not depend on a converter. The digits,
// "=" and "? " are ASCII and stay as they are.
const MenuTexts euc_jp_menu{
    "\xBC\xF5\xBF\xAE\xC8\xA2",  // 受信箱
    "99=\xBD\xAA\xCE\xBB",      // 99=終了
    // どのフォルダを知子化しますか（番号）?
    "\xA4\xC9\xA4\xCE\xA5\xD5\xA5\xA9\xA5\xEB\xA5\xC0\xA4\xF2\xC3\xCE\xBB\xD2\xB2\xBD\xA4\xB7\xA4\xDE\xA4\xB9"
    "\xA4\xAB\xA1\xCA\xC8\xD6\xB9\xE6\xA1\xCB? "};

// The smallest mailbox with a menu: folder 0 alone, without mail. Its title is Japanese, so the
// bytes of the menu show which encoding was chosen.
void write_inbox_only(const AlMailDir& dir) {
  dir.write_profile({});
  dir.write_box("default.box", "受信箱", {});
}

// setlocale returns null for a name it cannot load and then leaves the locale alone. The current
// name is copied first because a later call may overwrite the string returned, and it is set again
// so that the probe does not change later tests.
bool locale_installed(const char* name) {
  const std::string saved = std::setlocale(LC_CTYPE, nullptr);
  const bool installed = std::setlocale(LC_CTYPE, name) != nullptr;
  std::setlocale(LC_CTYPE, saved.c_str());
  return installed;
}

TEST(ConsoleEncoding, TheMenuReadsInTheTerminalsEncoding) {
  if (running_under_runner()) GTEST_SKIP() << "a POSIX pseudo-terminal";
  // These are the locales of a fresh container: named, but not generated.
  // Whether they are installed or not, their name decides.
  if (locale_installed("ja_JP.UTF-8") || locale_installed("ja_JP.eucJP"))
    std::cout << "note: a Japanese locale is installed here; the named-only path is not what runs\n";
  struct Case {
    const char* what;
    Env env;
    std::vector<std::string> args;
    // A reference to one of the menus above, which live as long as the test program, so nothing is
    // copied.
    const MenuTexts& want;
    bool hint;
  };
  // The cases fix the order of precedence: --encoding, then MAIL2REN_ENCODING, then LC_ALL,
  // LC_CTYPE and LANG. With the C locale or none the menu is CP932 and the hint appears; asking
  // for cp932 outright gives the same menu without the hint.
  const Case cases[] = {
      {"LANG=ja_JP.UTF-8", {{"LANG", "ja_JP.UTF-8"}}, {}, utf8_menu, false},
      {"LANG=ja_JP.eucJP", {{"LANG", "ja_JP.eucJP"}}, {}, euc_jp_menu, false},
      {"LC_CTYPE=ja_JP.eucJP over LANG", {{"LC_CTYPE", "ja_JP.eucJP"}, {"LANG", "ja_JP.UTF-8"}}, {}, euc_jp_menu, false},
      {"an installed UTF-8 locale", {{"LC_ALL", "C.UTF-8"}}, {}, utf8_menu, false},
      {"LC_ALL=C", {{"LC_ALL", "C"}, {"LANG", "ja_JP.UTF-8"}}, {}, cp932_menu, true},
      {"no locale at all", {}, {}, cp932_menu, true},
      {"--encoding=utf-8 under LC_ALL=C", {{"LC_ALL", "C"}}, {"--encoding=utf-8"}, utf8_menu, false},
      {"--encoding=euc-jp over a UTF-8 locale", {{"LC_ALL", "C.UTF-8"}}, {"--encoding=euc-jp"}, euc_jp_menu, false},
      {"--encoding=cp932 under LC_ALL=C", {{"LC_ALL", "C"}}, {"--encoding=cp932"}, cp932_menu, false},
      {"MAIL2REN_ENCODING=utf-8 under LC_ALL=C", {{"LC_ALL", "C"}, {"MAIL2REN_ENCODING", "utf-8"}}, {}, utf8_menu,
       false},
      {"MAIL2REN_ENCODING=EUC-JP over a UTF-8 locale", {{"LC_ALL", "C.UTF-8"}, {"MAIL2REN_ENCODING", "EUC-JP"}}, {},
       euc_jp_menu, false},
      {"--encoding over MAIL2REN_ENCODING", {{"MAIL2REN_ENCODING", "euc-jp"}}, {"--encoding=utf-8"}, utf8_menu, false},
  };
  AlMailDir dir;
  write_inbox_only(dir);
  for (const Case& c : cases) {
    // A carriage return is what the Enter key sends on a terminal. 99 ends the program without
    // converting, so all cases can share one directory.
    PtyResult r = run_on_terminal(dir, c.env, c.args, "99\r");
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_NE(r.screen.find(c.want.inbox), std::string::npos) << c.what << "\n" << r.screen;
    EXPECT_NE(r.screen.find(c.want.end), std::string::npos) << c.what << "\n" << r.screen;
    EXPECT_NE(r.screen.find(c.want.prompt), std::string::npos) << c.what << "\n" << r.screen;
    if (c.hint) {
      EXPECT_NE(r.err.find("--encoding=utf-8"), std::string::npos) << c.what;
      // The first newline being the last byte means exactly one line. On an empty string find
      // gives npos and size() - 1 wraps round to the same value, so it is the check before this
      // one that shows there is a hint at all.
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.what << ": one line\n" << r.err;
      for (char ch : r.err) EXPECT_LT(static_cast<unsigned char>(ch), 0x80) << c.what << ": ASCII";
    } else {
      EXPECT_EQ(r.err, "") << c.what;
    }
  }
}

// The counterpart of the LC_ALL=C case on a terminal: the same CP932 menu, but standard error must
// stay empty when the output is a pipe.
TEST(ConsoleEncoding, APipeUnderTheCLocaleGetsCp932AndNoHint) {
  AlMailDir dir;
  write_inbox_only(dir);
  RunResult r = dir.run("99\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(cp932_menu.inbox), std::string::npos);
  EXPECT_NE(r.out.find(cp932_menu.prompt), std::string::npos);
  EXPECT_EQ(r.err, "");
}

TEST(ConsoleEncoding, TypedJapaneseIsReadInTheConsolesEncoding) {
  if (running_under_runner()) GTEST_SKIP() << "Windows names its files through its wide calls";
  AlMailDir dir;
  write_inbox_only(dir);
  RunOptions euc = with_args({"--encoding=euc-jp"});
  euc.env = {{"LC_ALL", "C.UTF-8"}};
  // Folder 0, the name, then 99. The folder has no mail, so no question about deleting follows the
  // name, yet the card file is created and its name can be checked.
  RunResult r = dir.run("0\n\xA5\xE1\xA5\xE2\n99\n", euc);  // メモ in EUC-JP
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(dir.exists("メモ.ren")) << "read as EUC-JP, named as the UTF-8 locale spells it";

  // A character without a CP932 form arrives as "?", which no file name may
  // hold: the name is refused and asked for again, never taken for another.
  AlMailDir other;
  write_inbox_only(other);
  r = other.run("0\ncaf\xC3\xA9\nx\n99\n", with_args({"--encoding=utf-8"}));
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("ファイルの記述に間違いがあります"), std::string::npos) << r.out;
  EXPECT_TRUE(other.exists("x.ren"));
  EXPECT_FALSE(other.exists("caf?.ren"));
}

TEST(ConsoleEncoding, FileNamesFollowTheLocaleNotTheOverride) {
  if (running_under_runner()) GTEST_SKIP() << "POSIX file names";
  struct Case {
    const char* what;
    Env env;
    std::vector<std::string> args;
    // `typed` and `on_disk` differ in their bytes in the last case: the name comes in as CP932 and
    // must still be stored in the locale's UTF-8.
    std::string typed;      // the name as the console encoding has it
    std::string on_disk;    // the card file's name in the file system
  };
  // In the second case LC_ALL and LC_CTYPE are empty, which POSIX treats like unset, so LANG
  // decides.
  const Case cases[] = {
      {"a UTF-8 locale", {{"LC_ALL", "C.UTF-8"}}, {}, "知子", "知子.ren"},
      {"a UTF-8 locale only named", {{"LC_ALL", ""}, {"LC_CTYPE", ""}, {"LANG", "ja_JP.UTF-8"}}, {}, "知子", "知子.ren"},
      {"MAIL2REN_ENCODING under a UTF-8 locale", {{"LC_ALL", "C.UTF-8"}, {"MAIL2REN_ENCODING", "cp932"}},
       {}, sjis("知子"), "知子.ren"},
  };
  for (const Case& c : cases) {
    // A new directory for each case, since all of them expect the same file name and a file from
    // an earlier case would satisfy the check.
    AlMailDir dir;
    write_inbox_only(dir);
    RunOptions options;
    options.env = c.env;
    options.args = c.args;
    RunResult r = dir.run("0\n" + c.typed + "\n99\n", options);
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_TRUE(dir.exists(c.on_disk)) << c.what;
  }
}

TEST(ConsoleEncoding, ANameTheLocaleCannotSpellIsRefusedNotWrittenAsOtherBytes) {
  if (running_under_runner()) GTEST_SKIP() << "POSIX file names";
  // In both languages, each whole.
  const std::string why = "（このロケールではこの名前を書けません。UTF-8 のロケールなら書けます / the locale has no "
                          "spelling for this name; a UTF-8 locale has: LC_ALL=C.UTF-8）";
  // Typed in the dialogue: refused and asked again.
  AlMailDir dir;
  write_inbox_only(dir);
  // The override lets the console read 知子 but does not widen what the locale can spell in a file
  // name. The x answers the repeated question.
  RunResult r = dir.run("0\n知子\nx\n99\n", with_args({"--encoding=utf-8"}));
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("ファイルの記述に間違いがあります"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
  EXPECT_FALSE(dir.exists(sjis("知子.ren")));
  EXPECT_TRUE(dir.exists("x.ren"));
  // Named on the command line: an error naming the cause, nothing written.
  AlMailDir other;
  write_inbox_only(other);
  // Folder 0 now lists a mail, so there is something to convert and the refusal is due to the name
  // alone.
  other.write_box("default.box", "Inbox", {"m=R"});
  other.write_mail("m", {"Subject: x"}, {"text"});
  r = other.run("", with_args({"--encoding=utf-8", "convert", "0", "-o", "知子"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
  EXPECT_FALSE(other.exists(sjis("知子.ren")));
}

TEST(ConsoleEncoding, ACommandLineTitleIsReadInTheConsolesEncoding) {
  if (running_under_runner()) GTEST_SKIP() << "POSIX arguments";
  AlMailDir dir;
  dir.write_profile({"work.box"});
  dir.write_box("default.box", "Inbox", {});
  dir.write_box("work.box", "仕事", {"m=R"});
  dir.write_mail("m", {"Subject: x"}, {"text"});
  RunResult r = dir.run("", with_args({"--encoding=utf-8", "convert", "仕事"}));
  EXPECT_EQ(r.status, 0) << r.err;
  // The title is matched although the argument is UTF-8, and it comes back in UTF-8 in the
  // summary. Folder 1 is the first box in the profile; default.box is folder 0.
  EXPECT_EQ(r.out, "1 <仕事> work.box: 1 通を tomoko.ren に書きました\n");
}

TEST(ConsoleEncoding, TheCardFileIsTheSameInEveryEncoding) {
  if (running_under_runner()) GTEST_SKIP() << "Windows writes the console in UTF-16";
  const char* const choices[] = {"--encoding=cp932", "--encoding=utf-8", "--encoding=euc-jp"};
  std::string first;
  for (const char* choice : choices) {
    AlMailDir dir;
    dir.copy_sample();
    // Folder 0, Enter for the default name tomoko.ren, n to keep the mails, 99 to end. The n is a
    // single key without Enter, so the 99 follows it directly.
    RunResult r = dir.run("0\n\nn99\n", with_args({choice}));
    ASSERT_EQ(r.status, 0) << choice;
    std::string card = dir.read("tomoko.ren");
    ASSERT_NE(card.find(sjis("＠現地時間")), std::string::npos) << choice;
    // The assertion above proves that the card is not empty, so this holds in the first round
    // only; the later rounds compare with that first card.
    if (first.empty())
      first = card;
    else
      EXPECT_EQ(card, first) << choice;
  }
}

TEST(ConsoleEncoding, AnUnknownEncodingIsAUsageError) {
  struct Case {
    const char* what;
    RunOptions options;
    std::string err;
  };
  RunOptions bad_variable = with_env("MAIL2REN_ENCODING", "latin1");
  // The bad value is refused before the menu: status 2 and nothing on standard output. Giving the
  // option twice is an error even when both values agree.
  const Case cases[] = {
      {"--encoding=latin1", with_args({"--encoding=latin1"}), usage_error_start()},
      {"--encoding=", with_args({"--encoding="}), usage_error_start()},
      {"--encoding given twice", with_args({"--encoding=utf-8", "--encoding=utf-8"}), "mail2ren [-C DIR] [--help"},
      {"MAIL2REN_ENCODING=latin1", bad_variable, "MAIL2REN_ENCODING"},
  };
  for (const Case& c : cases) {
    AlMailDir dir;
    write_inbox_only(dir);
    RunResult r = dir.run("99\n", c.options);
    EXPECT_EQ(r.status, 2) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.what << "\n" << r.err;
  }
}

// Windows ends its lines with CR LF; without the CRs the same checks serve both platforms.
std::string without_cr(std::string s) {
  std::erase(s, '\r');
  return s;
}

TEST(Help, InJapaneseWhereTheConsoleShowsItAndInEnglishOtherwise) {
  const std::string english = "Exit status:";
  const std::string japanese = "終了コード:";
  struct Case {
    const char* what;
    Env env;
    std::vector<std::string> args;
    std::string want;  // the language's heading, in the console's encoding
  };
  const Case cases[] = {
      {"LC_ALL=C", {{"LC_ALL", "C"}}, {"--help"}, english},
      {"-h under LC_ALL=C", {{"LC_ALL", "C"}}, {"-h"}, english},
      {"a UTF-8 locale", {{"LC_ALL", "C.UTF-8"}}, {"--help"}, japanese},
      {"a UTF-8 locale only named", {{"LC_ALL", ""}, {"LC_CTYPE", ""}, {"LANG", "ja_JP.UTF-8"}}, {"--help"}, japanese},
      {"--encoding=euc-jp under C", {{"LC_ALL", "C"}}, {"--encoding=euc-jp", "--help"},
       "\xBD\xAA\xCE\xBB\xA5\xB3\xA1\xBC\xA5\xC9:"},  // 終了コード:
      {"MAIL2REN_ENCODING=cp932 under C", {{"LC_ALL", "C"}, {"MAIL2REN_ENCODING", "cp932"}}, {"--help"},
       sjis(japanese)},
  };
  for (const Case& c : cases) {
    AlMailDir dir;
    RunOptions options;
    options.env = c.env;
    options.args = c.args;
    RunResult r = dir.run("", options);
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.err, "") << c.what;
    // Windows shows Japanese always; a pipe there gets CP932 unless an
    // encoding is named.
    const std::string want = running_under_runner() && c.args.size() == 1 ? sjis(japanese) : c.want;
    const std::string out = without_cr(r.out);
    EXPECT_NE(out.find(want), std::string::npos) << c.what << "\n" << utf8(out);
    // These items are ASCII and so have the same bytes in either language and in each of the
    // encodings.
    for (const char* item : {"--encoding=utf-8|euc-jp|cp932", "--help", "--version", "mailbox", "128+N"})
      EXPECT_NE(out.find(item), std::string::npos) << c.what << ": " << item;
  }
}

TEST(Help, TheEnglishTextNamesTheExitStatusesAndWhereToStart) {
  if (running_under_runner()) GTEST_SKIP() << "Windows shows the Japanese text";
  AlMailDir dir;
  RunResult r = dir.run("", with_args({"--help"}));
  // The line break and the two spaces before each digit tie it to the start of a line in the
  // status list; a bare digit could match anywhere.
  for (const char* item : {"Usage: mail2ren", "directory that holds AL-Mail's mailbox directory", "\n  0 ",
                           "\n  1 ", "\n  2 ", "stop signal N", "MAIL2REN_ENCODING", "Card files are CP932"})
    EXPECT_NE(r.out.find(item), std::string::npos) << item;
  // Where char is signed, a byte from 0x80 up is negative and would pass the comparison without
  // the cast.
  for (char ch : r.out) EXPECT_LT(static_cast<unsigned char>(ch), 0x80) << "ASCII only";
}

TEST(Help, AWriteErrorOnStandardOutputEndsWithStatus1AndAMessage) {
  if (running_under_runner()) GTEST_SKIP() << "/dev/full and a closed descriptor are POSIX";
  struct Case {
    const char* what;
    std::string redirect;
    std::string arg;
  };
  const Case cases[] = {
      {"--help into a full disk", ">/dev/full", "--help"},
      {"--version into a full disk", ">/dev/full", "--version"},
      {"--help with standard output closed", ">&-", "--help"},
  };
  for (const Case& c : cases) {
    AlMailDir dir;
    RunOptions options = with_args({c.arg});
    // The last "sh" becomes $0, so "$@" starts with the program itself. exec replaces the shell,
    // so the status checked is the program's own. Writes to /dev/full fail as on a full disk, and
    // ">&-" starts the program without a standard output.
    options.wrapper = {"/bin/sh", "-c", "exec \"$@\" " + c.redirect, "sh"};
    RunResult r = dir.run("", options);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_NE(r.err.find("mail2ren: cannot write to standard output"), std::string::npos) << c.what << "\n" << r.err;
  }
}

TEST(Help, TheVersionIsOneLine) {
  AlMailDir dir;
  RunResult r = dir.run("", with_args({"--version"}));
  EXPECT_EQ(r.status, 0);
  const std::string out = without_cr(r.out);
  // rfind with position 0 looks only at the start of the text, so this tests for the prefix
  // "mail2ren ".
  EXPECT_EQ(out.rfind("mail2ren ", 0), 0u) << out;
  EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
}

}  // namespace
}  // namespace mail2ren::e2e
