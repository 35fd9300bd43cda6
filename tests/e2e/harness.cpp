#include "e2e/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace mail2ren::e2e {
namespace {

std::vector<std::string> split_words(const char* text) {
  std::vector<std::string> words;
  std::istringstream in(text ? text : "");
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

}  // namespace

RunOptions with_args(std::vector<std::string> args) {
  RunOptions options;
  options.args = std::move(args);
  return options;
}

RunOptions with_env(const std::string& name, const std::string& value) {
  RunOptions options;
  options.env[name] = value;
  return options;
}

std::string crlf_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

std::string program_path() {
  const char* over = std::getenv("MAIL2REN_PROGRAM");
  return over && *over ? over : MAIL2REN_PROGRAM;
}

bool is_replacement_of(const std::string& file_name, const std::string& box) {
  const std::string head = box + ".mail2ren-";
  if (file_name.size() != head.size() + 16 + 4 || file_name.rfind(head, 0) != 0 || !file_name.ends_with(".tmp"))
    return false;
  return file_name.find_first_not_of("0123456789abcdef", head.size()) == head.size() + 16;
}

std::vector<std::string> replacements_of(const AlMailDir& dir, const std::string& box) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(dir.mailbox()))
    if (is_replacement_of(entry.path().filename().string(), box)) found.push_back(entry.path().filename().string());
  return found;
}

std::string replacement_name(const AlMailDir& dir, const std::string& box) {
  struct stat st {};
  if (::stat((dir.mailbox() / box).c_str(), &st) != 0) return box + ".mail2ren-missing.tmp";
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(st.st_ino));
  return box + ".mail2ren-" + hex + ".tmp";
}

bool running_under_runner() {
  const char* runner = std::getenv("MAIL2REN_RUNNER");
  return runner != nullptr && *runner != '\0';
}

std::string usage_error_start() {
  return running_under_runner() ? "\x8Eg\x82\xA2\x95\xFB: mail2ren" : "usage: mail2ren";  // 使い方:
}

AlMailDir::AlMailDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "mail2ren-e2e-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  std::filesystem::create_directory(mailbox());
}

AlMailDir::~AlMailDir() {
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

void AlMailDir::write(const std::string& relative, std::string_view bytes) const {
  std::filesystem::path p = root_ / relative;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string AlMailDir::read(const std::string& relative) const {
  std::ifstream in(root_ / relative, std::ios::binary);
  if (!in) return {};
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool AlMailDir::exists(const std::string& relative) const { return std::filesystem::exists(root_ / relative); }

void AlMailDir::write_profile(const std::vector<std::string>& box_files) const {
  std::vector<std::string> lines{"[AL-Mail]", "Version=1.10"};
  for (std::size_t i = 0; i < box_files.size(); ++i)
    lines.push_back("UserBox" + std::to_string(i + 1) + "=" + box_files[i]);
  write("mailbox/almail.prf", crlf_lines(lines));
}

void AlMailDir::write_box(const std::string& box_file, const std::string& title,
                          const std::vector<std::string>& entries) const {
  std::vector<std::string> lines{"[Box]", sjis("Title=" + title), "[Mails]"};
  for (const std::string& e : entries) lines.push_back(sjis(e));
  write("mailbox/" + box_file, crlf_lines(lines));
}

void AlMailDir::write_mail(const std::string& name, const std::vector<std::string>& header,
                           const std::vector<std::string>& body) const {
  std::vector<std::string> lines;
  for (const std::string& h : header) lines.push_back(sjis(h));
  lines.emplace_back();
  for (const std::string& b : body) lines.push_back(sjis(b));
  write("mailbox/" + name + ".wml", crlf_lines(lines));
}

void AlMailDir::copy_sample() const {
  std::filesystem::copy(MAIL2REN_SAMPLE_DIR, root_,
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

namespace {

/// Everything a child needs between its fork and its exec, made before the
/// fork: tests start programs from several threads at once, and a child
/// forked while another thread held the allocator's lock would wait for it
/// forever if it allocated (setenv does).
class Start {
 public:
  Start(const std::vector<std::string>& words, const std::filesystem::path& cwd, const RunOptions& options)
      : path(executable(words.at(0))), cwd(cwd.string()), words_(words) {
    for (char** e = environ; *e; ++e) {
      const std::string_view entry(*e);
      const std::string name(entry.substr(0, entry.find('=')));
      // The console's encoding is each test's to choose.
      if (name == "MAIL2REN_ENCODING" || options.env.contains(name)) continue;
      environment_.emplace_back(entry);
    }
    for (const auto& [k, v] : options.env) environment_.push_back(k + "=" + v);
    // The pointers last: the strings stay where they are from here on.
    for (std::string& w : words_) argv.push_back(w.data());
    argv.push_back(nullptr);
    for (std::string& e : environment_) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
  Start(const Start&) = delete;
  Start& operator=(const Start&) = delete;

  const std::string path;
  const std::string cwd;
  std::vector<char*> argv, envp;

 private:
  /// The program found as execvp finds it, on PATH when its name has no "/".
  static std::string executable(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    std::istringstream dirs(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
      const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return name;
  }

  std::vector<std::string> words_;
  std::vector<std::string> environment_;
};

/// One start of the program: what it printed and how it ended. Throws when
/// no process could be made; nullopt when the system had none to spare
/// just then.
std::optional<RunResult> run_once(const Start& start, std::string_view input, const RunOptions& options) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  // Close-on-exec: a program another thread starts meanwhile must not hold
  // this one's input open.
  if (pipe2(in_pipe, O_CLOEXEC) || pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC))
    throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  const auto close_pipes = [&] {
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
  };
  if (pid < 0) {
    const int error = errno;
    close_pipes();
    if (error == EAGAIN || error == ENOMEM) return std::nullopt;
    throw std::runtime_error(std::string("fork failed: ") + std::strerror(error));
  }
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close_pipes();
    if (chdir(start.cwd.c_str()) != 0) _exit(126);
    execve(start.path.c_str(), start.argv.data(), start.envp.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  signal(SIGPIPE, SIG_IGN);

  RunResult result;
  std::string typed(input);  // all that is typed, of which the first `sent` bytes are sent
  std::size_t sent = 0;
  const auto all_sent = [&] { return sent == typed.size(); };
  int in_fd = in_pipe[1];
  std::size_t turn = 0;  // the next of options.turns
  std::size_t seen = 0;  // where the next turn's text may begin in the output
  const auto all_typed_is_read = [&] {
    int unread = 0;
    return all_sent() && ::ioctl(in_fd, FIONREAD, &unread) == 0 && unread == 0;
  };
  const auto take_turns = [&] {
    for (; in_fd >= 0 && turn < options.turns.size() && all_typed_is_read(); ++turn) {
      const Turn& t = options.turns[turn];
      const std::size_t at = result.out.find(t.after, seen);
      if (at == std::string::npos) return;
      seen = at + t.after.size();
      if (t.then) t.then(pid);
      typed += t.type;
    }
    if (in_fd >= 0 && all_sent() && turn == options.turns.size()) {
      close(in_fd);
      in_fd = -1;
    }
  };
  take_turns();
  fcntl(out_pipe[0], F_SETFL, O_NONBLOCK);
  fcntl(err_pipe[0], F_SETFL, O_NONBLOCK);
  bool out_open = true, err_open = true;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  while (out_open || err_open) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      break;
    }
    pollfd fds[3];
    int n = 0;
    if (out_open) fds[n++] = {out_pipe[0], POLLIN, 0};
    if (err_open) fds[n++] = {err_pipe[0], POLLIN, 0};
    if (in_fd >= 0 && !all_sent()) fds[n++] = {in_fd, POLLOUT, 0};
    // A turn waiting for the program to read what was typed has no event
    // to wait on: it looks again every few milliseconds.
    const bool awaiting_read = in_fd >= 0 && all_sent() && turn < options.turns.size();
    poll(fds, static_cast<nfds_t>(n), awaiting_read ? 5 : 100);
    for (int i = 0; i < n; ++i) {
      if (fds[i].fd == in_fd && (fds[i].revents & (POLLOUT | POLLERR | POLLHUP))) {
        ssize_t w = ::write(in_fd, typed.data() + sent, typed.size() - sent);
        if (w > 0) sent += static_cast<std::size_t>(w);
        if (w <= 0) {
          close(in_fd);
          in_fd = -1;
        }
      } else if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
        char buf[65536];
        ssize_t r = ::read(fds[i].fd, buf, sizeof buf);
        if (r > 0) {
          (fds[i].fd == out_pipe[0] ? result.out : result.err).append(buf, static_cast<std::size_t>(r));
        } else if (r == 0 || errno != EAGAIN) {
          (fds[i].fd == out_pipe[0] ? out_open : err_open) = false;
        }
      }
    }
    take_turns();
  }
  if (turn < options.turns.size())
    result.err += "harness: the program ended before the output showed \"" + options.turns[turn].after + "\"\n";
  if (in_fd >= 0) close(in_fd);
  close(out_pipe[0]);
  close(err_pipe[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  // The Windows build ends its console lines with CR LF, on both streams.
  for (std::string* stream : {&result.out, &result.err}) {
    std::string lf;
    lf.reserve(stream->size());
    for (std::size_t i = 0; i < stream->size(); ++i)
      if (!((*stream)[i] == '\r' && i + 1 < stream->size() && (*stream)[i + 1] == '\n')) lf += (*stream)[i];
    stream->swap(lf);
  }
  return result;
}

/// Under a runner, whether the runner itself gave up before the program
/// ran: its loader's message, or nothing at all, and never a line of the
/// program's, which always says something when it fails. Wine does this now
/// and then when many of its programs start at once.
bool runner_did_not_start(const RunResult& r) {
  if (!running_under_runner() || !r.out.empty() || r.status == 0 || r.status > 128) return false;
  return r.status == 127 || r.err.empty() || from_the_runner(r.err);
}

}  // namespace

bool from_the_runner(std::string_view text) { return text.starts_with("wine"); }

RunResult AlMailDir::run(std::string_view input, const RunOptions& options) const {
  std::vector<std::string> argv = options.wrapper;
  for (const std::string& w : split_words(std::getenv("MAIL2REN_RUNNER"))) argv.push_back(w);
  argv.push_back(program_path());
  for (const std::string& a : options.args) argv.push_back(a);

  const Start program(argv, root_ / options.cwd, options);
  // A process slot or its memory may be wanting for a moment while other
  // shards' programs run: one frees whenever any of them ends.
  const auto patience_ends = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  constexpr int most_starts = 5;
  for (int starts = 1;;) {
    std::optional<RunResult> result = run_once(program, input, options);
    if (!result) {
      if (std::chrono::steady_clock::now() > patience_ends) throw std::runtime_error("fork failed: no process to spare");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    if (starts == most_starts || !runner_did_not_start(*result)) return *std::move(result);
    std::cerr << "harness: the runner did not start the program (status " << result->status << ", \""
              << result->err.substr(0, 200) << "\"); starting it again\n";
    ++starts;
  }
}

}  // namespace mail2ren::e2e
