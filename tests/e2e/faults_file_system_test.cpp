// File-system calls that fail: each call of a conversion and purge in turn,
// a mailbox directory refusing writes, a box file that goes, a message file
// that cannot be read.

#include <gtest/gtest.h>

#include "e2e/faults_support.h"

namespace mail2ren::e2e {
namespace {

using namespace faults;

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
  // The n-th call of a kind must be the same call on every run: one
  // deletion at a time, on the thread that strace follows.
  options.env["MAIL2REN_DELETIONS_AT_ONCE"] = "1";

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
      ASSERT_TRUE(child.wait_for(folder_prompt, 20000)) << utf8(child.out);
      child.send("0\nout\n");
      child.out.clear();
    }
    ASSERT_TRUE(child.wait_for(folder_prompt, 20000)) << utf8(child.out);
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
         options.wrapper = {"strace", "-o", log, "-e", "trace=read,preadv2", "-e", "inject=read,preadv2:error=EIO",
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

}  // namespace
}  // namespace mail2ren::e2e
