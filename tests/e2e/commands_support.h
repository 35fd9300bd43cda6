#pragma once
// What the tests of the commands share: running a command, a snapshot of
// the store, a small two-folder store, the dialogue's card file to compare
// with, a run with standard error on a terminal.

#include <pty.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace mail2ren::e2e::commands {

inline RunResult command(const AlMailDir& dir, std::vector<std::string> args) {
  return dir.run("", with_args(std::move(args)));
}

/// A file name as the program shows it: "/" between directories on POSIX,
/// "\\" in the Windows build.
inline std::string shown_path(std::string name) {
  if (running_under_runner()) std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

/// A run whose arguments and console text are Japanese as UTF-8: in a UTF-8
/// locale. The Windows build under wine gets its arguments by that locale
/// too, but writes CP932 to a pipe whatever the locale: text_in_utf8 reads
/// either.
inline RunOptions in_utf8(std::vector<std::string> args) {
  RunOptions options = with_args(std::move(args));
  options.env["LC_ALL"] = "C.UTF-8";
  return options;
}
inline std::string text_in_utf8(const std::string& console_text) {
  return running_under_runner() ? utf8(console_text) : console_text;
}

/// Every file below the root with its bytes: what a command must leave as it was.
inline std::map<std::string, std::string> snapshot(const AlMailDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.root())) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = std::filesystem::relative(entry.path(), dir.root()).string();
    files[relative] = dir.read(relative);
  }
  return files;
}

inline std::size_t count_of(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

/// Folder 1 "inbox" listing `names` (each a small mail), and folder 2
/// "second" listing `second`.
inline void write_two_folders(const AlMailDir& dir, const std::vector<std::string>& names,
                       const std::vector<std::string>& second = {}) {
  dir.write_profile({"inbox.box", "second.box"});
  dir.write_box("default.box", "Default", {});
  std::vector<std::string> entries, second_entries;
  for (const std::string& n : names) {
    entries.push_back(n + "=R");
    dir.write_mail(n, {"From: a@example.com", "Subject: " + n}, {"body of " + n});
  }
  for (const std::string& n : second) {
    second_entries.push_back(n + "=R");
    dir.write_mail(n, {"From: b@example.com", "Subject: " + n}, {"body of " + n});
  }
  dir.write_box("inbox.box", "inbox", entries);
  dir.write_box("second.box", "second", second_entries);
}

/// The names listed after "[Mails]" in a box file.
inline std::vector<std::string> listed(const AlMailDir& dir, const std::string& box_file) {
  const std::string box = dir.read("mailbox/" + box_file);
  std::vector<std::string> names;
  std::size_t p = box.find("[Mails]\r\n");
  if (p == std::string::npos) return names;
  for (p += 9; p < box.size();) {
    const std::size_t e = box.find("\r\n", p);
    const std::string entry = box.substr(p, e - p);
    names.push_back(entry.substr(0, entry.find('=')));
    p = e + 2;
  }
  return names;
}

inline std::size_t whole_records(const std::string& card) { return count_of(card, "#E\r\n\r\n"); }

// --- convert: the dialogue's card files ------------------------------------

/// The dialogue's answers for converting one folder of the sample into
/// `name`: folder 4 lists no mail, so no purge question follows.
inline std::string one_sample_pass(int folder, const std::string& name) {
  return std::to_string(folder) + "\n" + name + (folder == 4 ? "\n99\n" : "\nn99\n");
}

/// The card file the dialogue writes for `input` in a fresh copy of what
/// `prepare` makes.
template <class Prepare>
inline std::string dialogue_card(Prepare prepare, const std::string& input, const std::string& card_file) {
  AlMailDir dir;
  prepare(dir);
  RunResult r = dir.run(input);
  EXPECT_EQ(r.status, 0) << utf8(r.out);
  return dir.read(card_file);
}

template <class Prepare>
inline std::string command_card(Prepare prepare, const std::vector<std::string>& args, const std::string& card_file) {
  AlMailDir dir;
  prepare(dir);
  RunResult r = command(dir, args);
  EXPECT_EQ(r.status, 0) << r.err;
  return dir.read(card_file);
}

// --- on a terminal ---------------------------------------------------------

/// The program with standard error on a pseudo-terminal and standard
/// output on a pipe; both as they were written, once it has ended.
struct TerminalRun {
  int status = -1;
  std::string screen;
  std::string out;
};

inline TerminalRun run_with_error_on_terminal(const AlMailDir& dir, const std::vector<std::string>& args) {
  int out_pipe[2];
  if (pipe(out_pipe) != 0) return {};
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    dup2(out_pipe[1], 1);
    close(out_pipe[0]);
    close(out_pipe[1]);
    if (chdir(dir.root().c_str()) != 0) _exit(126);
    setenv("LC_ALL", "C", 1);
    std::vector<char*> argv;
    const std::string program = program_path();
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out_pipe[1]);
  TerminalRun run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool screen_open = true, out_open = true;
  while ((screen_open || out_open) && std::chrono::steady_clock::now() < deadline) {
    pollfd fds[2] = {{master, POLLIN, 0}, {out_pipe[0], POLLIN, 0}};
    if (poll(fds, 2, 100) <= 0) continue;
    char buffer[4096];
    for (int i = 0; i < 2; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0)
        (i == 0 ? run.screen : run.out).append(buffer, static_cast<std::size_t>(n));
      else
        (i == 0 ? screen_open : out_open) = false;
    }
  }
  close(master);
  close(out_pipe[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return run;
}


/// What a command says in the tests' C locale: English, except that the
/// Windows build speaks Japanese (CP932) to every console. `japanese` is UTF-8.
inline std::string said(const std::string& japanese, const std::string& english) {
  return running_under_runner() ? sjis(japanese) : english;
}

}  // namespace mail2ren::e2e::commands
