// The commands that work without the dialogue: list, check and convert,
// with -C DIR, help and usage errors. Their card files are the dialogue's,
// byte for byte; their purge keeps every promise of the dialogue's.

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

namespace mail2ren::e2e {
namespace {

RunResult command(const AlMailDir& dir, std::vector<std::string> args) {
  // The first argument is standard input. It is empty, so a command that asked something would get
  // no answer here.
  return dir.run("", with_args(std::move(args)));
}

/// A file name as the program shows it: "/" between directories on POSIX,
/// "\\" in the Windows build.
std::string shown_path(std::string name) {
  if (running_under_runner()) std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

/// A run whose arguments and console text are Japanese as UTF-8: in a UTF-8
/// locale. The Windows build under wine gets its arguments by that locale
/// too, but writes CP932 to a pipe whatever the locale: text_in_utf8 reads
/// either.
RunOptions in_utf8(std::vector<std::string> args) {
  RunOptions options = with_args(std::move(args));
  // LC_ALL overrides LANG and the other LC_ variables, so this one setting decides the locale.
  options.env["LC_ALL"] = "C.UTF-8";
  return options;
}
std::string text_in_utf8(const std::string& console_text) {
  return running_under_runner() ? utf8(console_text) : console_text;
}

/// Every file below the root with its bytes: what a command must leave as it was.
std::map<std::string, std::string> snapshot(const AlMailDir& dir) {
  // The directory iterator promises no order; the map sorts by path, so two snapshots of the same
  // files compare equal.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.root())) {
    // Directories and FIFOs are left out: the first have no bytes, and reading the second could
    // block. A new empty directory therefore does not change a snapshot.
    if (!entry.is_regular_file()) continue;
    const std::string relative = std::filesystem::relative(entry.path(), dir.root()).string();
    files[relative] = dir.read(relative);
  }
  return files;
}

std::size_t count_of(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  // Counts occurrences that do not overlap, going on after the end of each match. `part` must not
  // be empty: the search would then find the same place again without end.
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

/// Folder 1 "inbox" listing `names` (each a small mail), and folder 2
/// "second" listing `second`.
void write_two_folders(const AlMailDir& dir, const std::vector<std::string>& names,
                       const std::vector<std::string>& second = {}) {
  // The profile names inbox.box and second.box as folders 1 and 2. default.box is folder 0 without
  // being named there, but its file has to exist as well.
  dir.write_profile({"inbox.box", "second.box"});
  dir.write_box("default.box", "Default", {});
  std::vector<std::string> entries, second_entries;
  for (const std::string& n : names) {
    entries.push_back(n + "=R");
    // Both folders keep their message files in the one mailbox directory, so `names` and `second`
    // must not share a name: the later mail would overwrite the earlier one.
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
std::vector<std::string> listed(const AlMailDir& dir, const std::string& box_file) {
  const std::string box = dir.read("mailbox/" + box_file);
  std::vector<std::string> names;
  std::size_t p = box.find("[Mails]\r\n");
  // A box file without the heading gives the same empty result as one whose list is empty.
  if (p == std::string::npos) return names;
  // 9 is the length of "[Mails]" with its CR LF, so p starts at the first entry; a heading at the
  // very end of the file leaves nothing to read.
  for (p += 9; p < box.size();) {
    // Each entry has to end in CR LF, since the next one is looked for two bytes after the place
    // found here.
    const std::size_t e = box.find("\r\n", p);
    const std::string entry = box.substr(p, e - p);
    // For "m1=R" this keeps "m1". An entry without "=" is kept whole, because substr then runs to
    // its end.
    names.push_back(entry.substr(0, entry.find('=')));
    p = e + 2;
  }
  return names;
}

// Counts the line that ends a record together with the blank line after it, so a record cut off
// before that point is not counted.
std::size_t whole_records(const std::string& card) { return count_of(card, "#E\r\n\r\n"); }

// --- list ----------------------------------------------------------------

TEST(ListCommand, OneTabSeparatedLinePerFolderAfterAHeader) {
  AlMailDir dir;
  dir.copy_sample();
  const auto before = snapshot(dir);
  RunResult r = command(dir, {"list"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The heading line stays English while the titles are Japanese in CP932. A folder without mails
  // still gets its row, with 0.
  EXPECT_EQ(r.out, sjis("number\ttitle\tbox file\tmails\n"
                        "0\t受信箱\tdefault.box\t3\n"
                        "1\tWork\twork.box\t3\n"
                        "2\tfpr\tfpr.box\t4\n"
                        "3\t家族\tfamily.box\t2\n"
                        "4\tArchive 1997\tarchive.box\t0\n"));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(snapshot(dir), before);
}

TEST(ListCommand, TitlesComeInTheConsoleEncodingAndControlBytesAsCaretPairs) {
  AlMailDir dir;
  dir.write_profile({"a.box"});
  dir.write_box("default.box", "受信箱", {"x=R"});
  // Written as raw bytes because the title holds a tab and an escape sequence. Each control byte
  // is shown as "^" and the character 0x40 above it: tab 0x09 gives ^I, escape 0x1b gives ^[. A
  // raw tab would add a column to the row, and a raw escape would reach the terminal as a command.
  dir.write("mailbox/a.box", "[Box]\r\nTitle=tab\there\x1b[2J\r\n[Mails]\r\n");
  RunResult r = dir.run("", in_utf8({"list"}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(text_in_utf8(r.out), "number\ttitle\tbox file\tmails\n0\t受信箱\tdefault.box\t1\n1\ttab^Ihere^[[2J\ta.box\t0\n");
}

TEST(ListCommand, AStoreThatCannotBeReadNamesTheFileAndTheCause) {
  struct Case {
    const char* what;
    std::vector<std::string> box_files;  // named in the profile; empty: no profile at all
    std::string expected_err;
  };
  // The second case names the box file that is missing, the third the profile, since there the
  // wrong name stands in the profile itself.
  const Case cases[] = {
      {"no mailbox here", {}, "mail2ren: " + shown_path("mailbox/almail.prf") + ": " + sjis("ファイルが見つかりません") + "\n"},
      {"a box file missing", {"work.box", "gone.box"},
       "mail2ren: " + shown_path("mailbox/gone.box") + ": " + sjis("ファイルが見つかりません") + "\n"},
      // The file to mend, as the dialogue names it.
      {"a box file name with a directory part", {"work.box", "..\\outside.box"},
       "mail2ren: " + shown_path("mailbox/almail.prf") + ": " + sjis("ファイル名かパスが正しくありません") + "\n"},
  };
  for (const Case& c : cases) {
    AlMailDir dir;
    // An empty list leaves the directory without any mailbox. Otherwise default.box and work.box
    // are both written, so that the fault named in `what` is the one left to find.
    if (!c.box_files.empty()) {
      dir.write_profile(c.box_files);
      dir.write_box("default.box", "Default", {});
      dir.write_box("work.box", "Work", {});
    }
    RunResult r = command(dir, {"list"});
    EXPECT_EQ(r.status, 1) << c.what;
    // Not even the heading may appear. work.box is readable and comes before gone.box, so the
    // folders have to be read before the first line is printed.
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(r.err, c.expected_err) << c.what;
  }
}

// --- -C DIR ----------------------------------------------------------------

TEST(DirectoryOption, EveryCommandAndTheDialogueWorkAsIfStartedThere) {
  AlMailDir dir;
  dir.copy_sample();
  // The directory exists for the sake of this file. It has no mailbox/ of its own, so a run that
  // did not follow -C would fail.
  dir.write("elsewhere/.keep", "");
  // From a directory without mailbox/, by an absolute and a relative name.
  RunOptions options = with_args({"-C", dir.root().string(), "list"});
  options.cwd = "elsewhere";
  RunResult r = dir.run("", options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count_of(r.out, "\n"), 6u) << r.out;

  // Still started in elsewhere: ".." is the store's root, and x has to become x.ren there, not in
  // the directory the program was started from.
  options.args = {"-C", "..", "convert", "3", "-o", "x"};
  r = dir.run("", options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(dir.exists("x.ren"));
  EXPECT_FALSE(dir.exists("elsewhere/x.ren"));

  // -C before the dialogue: the card file lands beside mailbox/ as well.
  options.args = {"-C", ".."};
  // Folder 3 into d, n to the purge question, 99 to leave: the same conversion as the command
  // above, so the card files can be compared.
  r = dir.run("3\nd\nn99\n", options);
  EXPECT_EQ(r.status, 0) << utf8(r.out);
  EXPECT_EQ(dir.read("d.ren"), dir.read("x.ren"));

  // Each -C from the one before.
  options.args = {"-C", "..", "-C", "mailbox", "-C", "..", "check"};
  // The path goes root, mailbox, root. Its middle step works only if it is taken from the
  // directory the first -C reached.
  EXPECT_EQ(dir.run("", options).status, 0);
}

TEST(DirectoryOption, ADirectoryThatCannotBeEnteredIsNamed) {
  AlMailDir dir;
  dir.copy_sample();
  // Tried with a command and without one; in the second case the dialogue must not begin either.
  for (std::vector<std::string> args : {std::vector<std::string>{"-C", "nowhere", "list"},
                                        std::vector<std::string>{"-C", "nowhere"}}) {
    RunResult r = command(dir, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "mail2ren: nowhere: " + sjis("ファイルが見つかりません") + "\n");
  }
}

// --- help and usage errors -------------------------------------------------

TEST(CommandHelp, TheProgramListsTheCommandsAndEachCommandExplainsItself) {
  AlMailDir dir;
  RunResult r = command(dir, {"--help"});
  EXPECT_EQ(r.status, 0);
  // The Windows build speaks Japanese to every console; here the locale is C.
  const std::vector<std::string> parts =
      running_under_runner()
          ? std::vector<std::string>{"list", sjis("check [フォルダ...]"),
                                     sjis("convert [-o ファイル | -a ファイル] [--purge] フォルダ..."),
                                     "convert --all [--split]", sjis("-C ディレクトリ"), sjis("mail2ren コマンド --help")}
          : std::vector<std::string>{"list", "check [FOLDER...]", "convert [-o FILE | -a FILE] [--purge] FOLDER...",
                                     "convert --all [--split]", "-C DIR", "COMMAND --help"};
  // Looks for each part anywhere in the text and prints the whole help if one is absent.
  for (const std::string& part : parts) EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"list", "--help"}, "Usage: mail2ren [-C DIR] list\n"},
      {{"check", "-h"}, "Usage: mail2ren [-C DIR] check [FOLDER...]\n"},
      {{"convert", "--help"}, "Usage: mail2ren [-C DIR] convert [-o FILE | -a FILE] [--purge] FOLDER...\n"},
      {{"-C", "nowhere", "convert", "--all", "--help"}, "Usage: mail2ren [-C DIR] convert"},
  };
  // One of the cases names a directory that does not exist before --help. Status 0 there shows
  // that help does not depend on entering it.
  for (const auto& [args, start] : cases) {
    r = command(dir, args);
    EXPECT_EQ(r.status, 0) << args[0];
    // Only the start is compared, so the text after the synopsis may change without touching this
    // test.
    EXPECT_EQ(r.out.substr(0, start.size()), start);
    EXPECT_NE(r.out.find("Exit status"), std::string::npos) << args[0];
    EXPECT_EQ(r.err, "");
  }
}

TEST(CommandUsage, AWrongCommandLineEndsWithStatusTwoBeforeAnythingIsWritten) {
  struct Case {
    std::vector<std::string> args;
    std::string error;  // the first line on standard error (UTF-8)
  };
  const Case cases[] = {
      {{"lst"}, "mail2ren: 'lst' is not a command (list, check, convert)"},
      {{"-C"}, "mail2ren: -C needs a directory"},
      {{"list", "1"}, "mail2ren: list: list takes no folders"},
      {{"check", "--purge"}, "mail2ren: check: '--purge' is not an option of check"},
      {{"check", "9"}, "mail2ren: check: no folder '9' ('mail2ren list' shows the folders)"},
      {{"convert"}, "mail2ren: convert: no folder named (or --all for every folder)"},
      {{"convert", "1", "-o"}, "mail2ren: convert: -o needs a file name"},
      {{"convert", "--all", "2"}, "mail2ren: convert: --all or folders, not both"},
      {{"convert", "--all", "--split", "-a", "x"},
       "mail2ren: convert: --split names the card files itself: no -o or -a with it"},
      {{"convert", "-all"}, "mail2ren: convert: '-all' is not an option of convert"},
      // Every folder is looked up before the first is converted.
      {{"convert", "1", "--purge", "nosuch"},
       "mail2ren: convert: no folder 'nosuch' ('mail2ren list' shows the folders)"},
      {{"convert", "1", "受信"}, "mail2ren: convert: no folder '受信' ('mail2ren list' shows the folders)"},
      {{"convert", "Twin"}, "mail2ren: convert: 'Twin' names more than one folder (5, 6): name it by its number"},
  };
  // A new store for each case keeps the snapshots apart, and a failure in one case cannot spoil
  // the next.
  for (const Case& c : cases) {
    AlMailDir dir;
    dir.copy_sample();
    // Two folders of one title.
    std::string profile = dir.read("mailbox/almail.prf") + "UserBox5=twin1.box\r\nUserBox6=twin2.box\r\n";
    // Folders 0 to 4 come from the sample, so the twins get 5 and 6. Sharing one title, they can
    // be told apart by number alone.
    dir.write("mailbox/almail.prf", profile);
    dir.write_box("twin1.box", "Twin", {});
    dir.write_box("twin2.box", "Twin", {});
    // A card file under the default name is the first thing a conversion would move aside, so a
    // start made too early shows in the snapshot.
    dir.write("tomoko.ren", "yesterday's cards");
    const auto before = snapshot(dir);
    // One case passes a Japanese folder name, which needs the UTF-8 locale to arrive intact and to
    // be repeated in the message.
    RunResult r = dir.run("", in_utf8(c.args));
    EXPECT_EQ(r.status, 2) << c.error;
    EXPECT_EQ(r.out, "") << c.error;
    // The error is the first line alone; the usage text and the hint after it are looked for
    // separately below.
    EXPECT_EQ(text_in_utf8(r.err.substr(0, r.err.find('\n'))), c.error);
    EXPECT_NE(r.err.find("\nusage: mail2ren"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--help'.\n"), std::string::npos) << r.err;
    EXPECT_EQ(snapshot(dir), before) << c.error;
  }
}

// --- convert: the dialogue's card files ------------------------------------

/// The dialogue's answers for converting one folder of the sample into
/// `name`: folder 4 lists no mail, so no purge question follows.
std::string one_sample_pass(int folder, const std::string& name) {
  // Folder 1 into x gives "1\nx\nn99\n", folder 4 gives "4\nx\n99\n". The n is a single key
  // without Enter; sent where no question is asked, it would be taken by the next prompt.
  return std::to_string(folder) + "\n" + name + (folder == 4 ? "\n99\n" : "\nn99\n");
}

/// The card file the dialogue writes for `input` in a fresh copy of what
/// `prepare` makes.
template <class Prepare>
std::string dialogue_card(Prepare prepare, const std::string& input, const std::string& card_file) {
  // A directory of its own for each run: a card file left by an earlier run would lead the
  // dialogue into other questions or renaming.
  AlMailDir dir;
  prepare(dir);
  RunResult r = dir.run(input);
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to return
  // a string.
  EXPECT_EQ(r.status, 0) << utf8(r.out);
  return dir.read(card_file);
}

template <class Prepare>
std::string command_card(Prepare prepare, const std::vector<std::string>& args, const std::string& card_file) {
  // The counterpart of dialogue_card: the same preparation, but the folders and the card file come
  // as arguments. Comparing the two results tests the command without any stored card file.
  AlMailDir dir;
  prepare(dir);
  RunResult r = command(dir, args);
  EXPECT_EQ(r.status, 0) << r.err;
  return dir.read(card_file);
}

TEST(ConvertCommand, EachFolderOfTheSampleGivesTheDialoguesCardFile) {
  auto sample = [](const AlMailDir& dir) { dir.copy_sample(); };
  // Includes folder 4, which lists no mail: its card file must exist and match the dialogue's too.
  for (int folder = 0; folder <= 4; ++folder) {
    const std::string n = std::to_string(folder);
    const std::string dialogue = dialogue_card(sample, one_sample_pass(folder, "x"), "x.ren");
    EXPECT_EQ(command_card(sample, {"convert", n, "-o", "x"}, "x.ren"), dialogue) << "folder " << n;
  }
  // By title and by box file name, with the default card file.
  AlMailDir by_title;
  by_title.copy_sample();
  // The title is Japanese, so it has to be passed in a UTF-8 locale; command() would leave the
  // locale unset here.
  EXPECT_EQ(by_title.run("", in_utf8({"convert", "家族"})).status, 0);
  // The empty answer after 3 takes the default card file, the same tomoko.ren that convert writes
  // without -o.
  EXPECT_EQ(by_title.read("tomoko.ren"), dialogue_card(sample, "3\n\nn99\n", "tomoko.ren"));
  // The folder is named by its box file. The command is given "w.ren" and the dialogue "w", and
  // both write w.ren: an extension already there is not added twice.
  EXPECT_EQ(command_card(sample, {"convert", "work.box", "-o", "w.ren"}, "w.ren"),
            dialogue_card(sample, "1\nw\nn99\n", "w.ren"));
}

TEST(ConvertCommand, AllFoldersAndAppendingAreTheDialoguesPassesOneAfterAnother) {
  auto sample = [](const AlMailDir& dir) { dir.copy_sample(); };
  // Five passes in one dialogue: 0 into all, then 1 to 4 with just Enter for the card file, which
  // appends to the one in use. Each n refuses a purge; after folder 4 none is asked, so 99 follows
  // directly.
  const std::string passes = dialogue_card(sample, "0\nall\nn1\n\nn2\n\nn3\n\nn4\n\n99\n", "all.ren");
  // The sample's folders hold 3 + 3 + 4 + 2 + 0 = 12 mails. The count guards against two equal but
  // incomplete files passing the comparisons below.
  EXPECT_EQ(whole_records(passes), 12u);
  EXPECT_EQ(command_card(sample, {"convert", "--all", "-o", "all"}, "all.ren"), passes);
  EXPECT_EQ(command_card(sample, {"convert", "0", "1", "2", "3", "4", "-o", "all"}, "all.ren"), passes);

  // Folder 2 appended to folder 1's file: the dialogue's Enter in its second pass.
  AlMailDir dir;
  dir.copy_sample();
  ASSERT_EQ(command(dir, {"convert", "1", "-o", "two"}).status, 0);
  ASSERT_EQ(command(dir, {"convert", "-a", "two.ren", "fpr"}).status, 0);
  // The same two conversions in one dialogue: folder 1 into two, then folder 2 with Enter to
  // append.
  EXPECT_EQ(dir.read("two.ren"), dialogue_card(sample, "1\ntwo\nn2\n\nn99\n", "two.ren"));
  // Appending to a file that does not exist yet creates it.
  ASSERT_EQ(command(dir, {"convert", "-a", "fresh", "3"}).status, 0);
  // With no file to append to, -a must give the same bytes as a conversion into a new file.
  EXPECT_EQ(dir.read("fresh.ren"), dialogue_card(sample, "3\nfresh\nn99\n", "fresh.ren"));
}

TEST(ConvertCommand, AGeneratedStoreGivesTheDialoguesBytes) {
  if (std::system("python3 --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "bench/make-mailbox needs python3";
  const std::filesystem::path generator =
      std::filesystem::path(MAIL2REN_SAMPLE_DIR).parent_path().parent_path() / "bench" / "make-mailbox";
  auto generated = [&](const AlMailDir& dir) {
    // Each run below gets a store generated anew. The fixed seed is what makes those stores alike,
    // and without that the card files could not be compared.
    const std::string run = "python3 '" + generator.string() + "' '" + dir.root().string() + "' --mails 600 --seed 15";
    ASSERT_EQ(std::system(run.c_str()), 0);
  };
  const std::string dialogue = dialogue_card(generated, "1\nout\nn99\n", "out.ren");
  // Shows that the dialogue really converted the generated mails; two empty card files would be
  // equal as well.
  EXPECT_GE(whole_records(dialogue), 600u);
  EXPECT_EQ(command_card(generated, {"convert", "1", "-o", "out"}, "out.ren"), dialogue);
  // Here folder 0 is followed by 1 without an n, so no purge question comes after it. The second
  // pass appends to out.ren, as --all does for its later folders.
  EXPECT_EQ(command_card(generated, {"convert", "--all", "-o", "out"}, "out.ren"),
            dialogue_card(generated, "0\nout\n1\n\nn99\n", "out.ren"));
}

TEST(ConvertCommand, OneSummaryLinePerFolderAndNoNoiseOnAPipe) {
  AlMailDir dir;
  dir.copy_sample();
  // The folders are given out of order and share one card file. The summary lines keep the order
  // given, 3, 4, 2, and the empty folder has its own line.
  RunResult r = command(dir, {"convert", "3", "4", "2", "-o", "x"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, sjis("3 <家族> family.box: 2 通を x.ren に書きました\n"
                        "4 <Archive 1997> archive.box: 0 通を x.ren に書きました\n"
                        "2 <fpr> fpr.box: 4 通を x.ren に書きました\n"));
  // Standard error is not a terminal in this run, so no progress may be drawn on it.
  EXPECT_EQ(r.err, "");
}

TEST(ConvertCommand, TheConversionsNotesGoToStandardErrorAfterTheMailsNumber) {
  AlMailDir dir;
  write_two_folders(dir, {"a", "b"});
  // Replaces mail a with one that causes three notes: an unknown month, an unknown zone and the
  // byte 0x1a in the body. The literal is split after \x1a because the a and f of "after" are hex
  // digits and would be read as part of the escape.
  dir.write_mail("a", {"Date: Fri, 4 Sept 1997 12:34:56 XYZ", "Subject: a"}, {"before\x1a" "after"});
  RunResult r = command(dir, {"convert", "inbox"});
  EXPECT_EQ(r.status, 0);
  // Both date notes carry the number 1, the mail's place in the folder, and the 0x1a byte is shown
  // as ^z. Mail b adds nothing. Notes are not failures: the status stays 0 and the summary stays
  // alone on standard output.
  EXPECT_EQ(r.err, "\r 1 error month Sept\n          " + sjis("未登録時刻コード日本時扱い:番号") + " 1  XYZ\n" +
                       std::string(20, ' ') + "^z\n")
      << utf8(r.err);
  EXPECT_EQ(r.out, sjis("1 <inbox> inbox.box: 2 通を tomoko.ren に書きました\n"));
}

TEST(ConvertCommand, AnExistingCardFileIsKeptAsTheDialogueKeepsIt) {
  AlMailDir dir;
  dir.copy_sample();
  dir.write("tomoko.ren", "yesterday");
  dir.write("out", "not a card file");
  ASSERT_EQ(command(dir, {"convert", "3"}).status, 0);
  // The old file is moved to the first free number before the new one is written.
  EXPECT_EQ(dir.read("tomoko.1.ren"), "yesterday");
  const std::string first = dir.read("tomoko.ren");
  ASSERT_EQ(command(dir, {"convert", "2"}).status, 0);
  EXPECT_EQ(dir.read("tomoko.1.ren"), "yesterday");
  // The second conversion finds tomoko.1.ren taken and uses 2, so a lower number is an older file
  // and no earlier card file is overwritten.
  EXPECT_EQ(dir.read("tomoko.2.ren"), first);
  // 4 records, those of folder 2 alone. Had the command appended to the file of folder 3, there
  // would be 6.
  EXPECT_EQ(whole_records(dir.read("tomoko.ren")), 4u);
  // -o out writes out.ren: the file "out" is not touched.
  ASSERT_EQ(command(dir, {"convert", "3", "-o", "out"}).status, 0);
  EXPECT_EQ(dir.read("out"), "not a card file");
  EXPECT_EQ(dir.read("out.ren"), first);
}

TEST(ConvertCommand, SplitNamesEachCardFileAfterItsBoxFile) {
  AlMailDir dir;
  dir.copy_sample();
  // A box file name without an extension: its card file must be notes.ren.
  std::string profile = dir.read("mailbox/almail.prf") + "UserBox5=notes\r\n";
  dir.write("mailbox/almail.prf", profile);
  dir.write_box("notes", "Notes", {"33B7CEA9=R"});
  // An earlier file under one of the split names has to be moved aside, just as tomoko.ren is;
  // work.1.ren is checked for its bytes below.
  dir.write("work.ren", "older work cards");
  RunResult r = command(dir, {"convert", "--all", "--split"});
  EXPECT_EQ(r.status, 0) << r.err;
  auto sample = [](const AlMailDir& d) { d.copy_sample(); };
  const std::pair<int, std::string> cards[] = {
      {0, "default.ren"}, {1, "work.ren"}, {2, "fpr.ren"}, {3, "family.ren"}, {4, "archive.ren"}};
  for (const auto& [folder, name] : cards) {
    // Each split file equals what the dialogue writes for that folder alone, so nothing of a
    // neighbouring folder may have been added.
    EXPECT_EQ(dir.read(name), dialogue_card(sample, one_sample_pass(folder, "x"), "x.ren")) << name;
    // With the spaces around it the name must stand as a word of its own in the summary, not as
    // part of a longer name.
    EXPECT_NE(r.out.find(" " + name + " "), std::string::npos) << name;
  }
  EXPECT_EQ(whole_records(dir.read("notes.ren")), 1u);
  EXPECT_EQ(dir.read("work.1.ren"), "older work cards");
  // Named folders split as well.
  ASSERT_EQ(command(dir, {"convert", "--split", "fpr"}).status, 0);
  // The file from the --all run has become fpr.1.ren and the new one is fpr.ren; the same folder
  // converted twice gives the same bytes.
  EXPECT_EQ(dir.read("fpr.1.ren"), dir.read("fpr.ren"));
}

// --- convert: failures -------------------------------------------------------

TEST(ConvertCommand, AMissingMessageFileGivesTheDialoguesReportAndKeepsWholeRecords) {
  AlMailDir dir;
  write_two_folders(dir, {"m1", "m2"}, {"s1", "gone", "s2"});
  // The folder still lists s1, gone, s2, so the conversion fails at the second of three mails,
  // with one record written before and one mail not reached.
  std::filesystem::remove(dir.mailbox() / "gone.wml");
  const auto box_before = dir.read("mailbox/second.box");
  RunResult r = command(dir, {"convert", "1", "2", "--purge"});
  EXPECT_EQ(r.status, 1);
  // The same report as the dialogue's, without its key wait.
  EXPECT_NE(r.err.find("mail2ren ["), std::string::npos) << utf8(r.err);
  // The path is shown with ".\" and backslashes on every platform, because this report is the
  // dialogue's own text and not the form that shown_path gives.
  EXPECT_NE(r.err.find(sjis("行]:エラー[63]\n") + sjis("ファイルが見つかりません") + ": .\\mailbox\\gone.wml\n"),
            std::string::npos)
      << utf8(r.err);
  EXPECT_EQ(r.err.find(sjis("任意のキーを押してください")), std::string::npos);
  // Folder 1 done and purged; folder 2 stopped at its second mail.
  EXPECT_EQ(r.out, sjis("1 <inbox> inbox.box: 2 通を tomoko.ren に書きました、2 通を削除しました\n"));
  const std::string card = dir.read("tomoko.ren");
  // m1 and m2 from folder 1 and s1 from folder 2. The record of the mail that failed must not be
  // there, not even in part.
  EXPECT_EQ(whole_records(card), 3u);
  // The end mark is six bytes: "#E" and two CR LF pairs. The file must stop right after one.
  EXPECT_EQ(card.substr(card.size() - 6), "#E\r\n\r\n");
  EXPECT_NE(card.find("Subject: s1"), std::string::npos);
  // A folder is purged after its own conversion has succeeded. Folder 2 failed, so its list stays
  // as it was, and even s1, already on the card, keeps its file.
  EXPECT_EQ(dir.read("mailbox/second.box"), box_before);
  EXPECT_TRUE(dir.exists("mailbox/s1.wml"));
  EXPECT_TRUE(dir.exists("mailbox/s2.wml"));
  // The purge of folder 1 was finished before folder 2 was begun, and the later failure does not
  // undo it.
  EXPECT_EQ(listed(dir, "inbox.box"), std::vector<std::string>{});
  EXPECT_FALSE(dir.exists("mailbox/m1.wml"));
}

TEST(ConvertCommand, ACardFileThatCannotBeCreatedIsReported) {
  AlMailDir dir;
  dir.copy_sample();
  const auto before = snapshot(dir);
  RunResult r = command(dir, {"convert", "1", "-o", "no/such/dir/x"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(sjis("エラー[55]")), std::string::npos) << utf8(r.err);
  EXPECT_EQ(r.out, "");
  // The failed start must leave no card file and no changed mail behind.
  EXPECT_EQ(snapshot(dir), before);
}

TEST(ConvertCommand, NeverWaitsForStandardInput) {
  if (running_under_runner()) GTEST_SKIP() << "a POSIX FIFO";
  AlMailDir dir;
  dir.copy_sample();
  // Standard input is held open and never written: a read would wait.
  RunOptions options = with_args({"convert", "--all", "--purge"});
  // The shell makes a FIFO, and a sleep in the background holds its writing end open for 12
  // seconds without sending a byte. The program is then started in the shell's place with the FIFO
  // as standard input.
  options.wrapper = {"sh", "-c", "mkfifo in; (sleep 12 > in 2>/dev/null &); exec \"$0\" \"$@\" < in"};
  // Shorter than the 12 seconds of the sleep: a program that read its input would be stopped here
  // before the FIFO closed and gave it an end of file.
  options.timeout_seconds = 8;
  const auto start = std::chrono::steady_clock::now();
  RunResult r = dir.run("", options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
  // --purge was given as well, so this also shows that the command purges without the dialogue's
  // question.
  EXPECT_EQ(whole_records(dir.read("tomoko.ren")), 12u);
}

TEST(ConvertCommand, AStopSignalEndsWithWholeRecords) {
  AlMailDir dir;
  std::vector<std::string> names;
  // Enough mails that the conversion is likely to be still at work when the signal comes.
  for (int i = 0; i < 5000; ++i) names.push_back("k" + std::to_string(i));
  write_two_folders(dir, names);
  RunOptions options = with_args({"convert", "1"});
  // The program runs in the background so that the shell can signal it after 20 ms. The final wait
  // hands on its status.
  options.wrapper = {"sh", "-c", "\"$0\" \"$@\" & p=$!; sleep 0.02; kill -TERM $p; wait $p"};
  RunResult r = dir.run("", options);
  // Status 0 means the signal came too late and nothing was tested, so the test is skipped instead
  // of counted as passed.
  if (r.status == 0) GTEST_SKIP() << "the conversion was done before the signal came";
  // A shell reports a process ended by a signal as 128 plus its number, 143 for SIGTERM.
  EXPECT_EQ(r.status, 128 + SIGTERM);
  const std::string card = dir.read("tomoko.ren");
  // The signal may come before the first record is written or after many; in either case no half
  // record may end the file.
  EXPECT_TRUE(card.empty() || card.ends_with("#E\r\n\r\n"));
  // Nothing deleted: every mail is still listed, with its file.
  EXPECT_EQ(listed(dir, "inbox.box").size(), names.size());
  for (const std::string& n : {names.front(), names.back()}) EXPECT_TRUE(dir.exists("mailbox/" + n + ".wml"));
}

// --- convert --purge -------------------------------------------------------

TEST(ConvertPurge, DeletesTheConvertedMailsAndKeepsTheLinesUpToTheMailList) {
  AlMailDir dir;
  write_two_folders(dir, {"m1", "m2", "m3"}, {"s1"});
  std::string box = dir.read("mailbox/inbox.box");
  // Puts two more lines before the mail list, to show that the purge keeps them in place and does
  // not write a fixed heading.
  box.insert(box.find("[Mails]"), "Sort=Date\r\nUnread=0\r\n");
  dir.write("mailbox/inbox.box", box);
  RunResult r = command(dir, {"convert", "inbox", "--purge", "-o", "out"});
  EXPECT_EQ(r.status, 0) << utf8(r.err);
  // The entries are gone, but the [Mails] line stays, so the box file remains a valid, empty
  // folder.
  EXPECT_EQ(dir.read("mailbox/inbox.box"), crlf_lines({"[Box]", "Title=inbox", "Sort=Date", "Unread=0", "[Mails]"}));
  for (const char* m : {"m1", "m2", "m3"}) EXPECT_FALSE(dir.exists(std::string("mailbox/") + m + ".wml")) << m;
  EXPECT_EQ(whole_records(dir.read("out.ren")), 3u);
  EXPECT_EQ(r.out, sjis("1 <inbox> inbox.box: 3 通を out.ren に書きました、3 通を削除しました\n"));
  // The folder not named is untouched, and nothing of the purge is left.
  EXPECT_EQ(listed(dir, "second.box"), std::vector<std::string>{"s1"});
  EXPECT_TRUE(dir.exists("mailbox/s1.wml"));
  // No inbox.box.new may remain beside the box file once the purge has succeeded.
  EXPECT_FALSE(dir.exists("mailbox/inbox.box.new"));
}

TEST(ConvertPurge, WithoutPurgeNothingIsEverDeleted) {
  AlMailDir dir;
  dir.copy_sample();
  const auto before = snapshot(dir);
  ASSERT_EQ(command(dir, {"convert", "--all", "--split"}).status, 0);
  ASSERT_EQ(command(dir, {"convert", "--all", "-o", "x"}).status, 0);
  // Goes through the files that were there before and does not compare two snapshots, since the
  // conversions rightly add card files.
  for (const auto& [name, bytes] : before) EXPECT_EQ(dir.read(name), bytes) << name;
}

TEST(ConvertPurge, AHundredAndOneLinesUpToTheMailListDeleteNothing) {
  AlMailDir dir;
  write_two_folders(dir, {"m1"});
  std::string box = dir.read("mailbox/inbox.box");
  std::string fillers;
  // [Box], Title= and [Mails] are 3 lines; with 98 fillers the heading is 101 lines long.
  for (int i = 0; i < 98; ++i) fillers += "Filler=1\r\n";
  box.insert(box.find("[Mails]"), fillers);
  dir.write("mailbox/inbox.box", box);
  RunResult r = command(dir, {"convert", "1", "--purge"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(sjis("エラー[9]")), std::string::npos) << utf8(r.err);
  // The refusal comes before any deletion: the box file is the same byte for byte, and the mail's
  // file is still there.
  EXPECT_EQ(dir.read("mailbox/inbox.box"), box);
  EXPECT_TRUE(dir.exists("mailbox/m1.wml"));
  // The cards were written before the purge was refused.
  EXPECT_EQ(whole_records(dir.read("tomoko.ren")), 1u);
}

TEST(ConvertPurge, AMailListedDuringTheConversionStaysListedWithItsFile) {
  AlMailDir dir;
  std::vector<std::string> names;
  for (int i = 0; i < 2000; ++i) names.push_back("k" + std::to_string(i));
  write_two_folders(dir, names);
  // A fixed seed repeats the same delays in each run of the test; what the program is doing at
  // that moment still depends on the machine.
  std::mt19937 random(151515);
  for (int round = 0; round < 6; ++round) {
    // The round before has purged the folder, so the mails and their list are written again. The
    // old out.ren is removed so that the search for the late mail reads this round's cards.
    if (round > 0) {
      for (const std::string& n : names) dir.write_mail(n, {"From: a@example.com", "Subject: " + n}, {"body"});
      // The lambda is called on the spot and yields the argument, the entries "k0=R" to "k1999=R".
      dir.write_box("inbox.box", "inbox", [&] {
        std::vector<std::string> entries;
        for (const std::string& n : names) entries.push_back(n + "=R");
        return entries;
      }());
      std::filesystem::remove(dir.root() / "out.ren");
    }
    // AL-Mail files a new mail at a random moment while the command works.
    const int delay_ms = std::uniform_int_distribution<int>(0, 60)(random);
    RunOptions options = with_args({"convert", "1", "--purge", "-o", "out"});
    // The message file is written first and its entry appended afterwards, so the added mail is
    // never listed without its file. A delay of 35 ms is passed to sleep as 0.035000. The last
    // wait returns the program's own status.
    options.wrapper = {"sh", "-c",
                       "\"$0\" \"$@\" & p=$!; sleep " + std::to_string(delay_ms / 1000.0) +
                           "; printf 'Subject: late\\r\\n\\r\\nlate body\\r\\n' > mailbox/late.wml; "
                           "printf 'late=R\\r\\n' >> mailbox/inbox.box; wait $p"};
    RunResult r = dir.run("", options);
    // Both 0 and 1 are accepted, as the moment of the change decides how the command ends. Other
    // values, such as death by a signal, end the test.
    ASSERT_TRUE(r.status == 0 || r.status == 1) << r.status << utf8(r.err);
    // The late mail counts as converted if its body is on the card; this decides what may have
    // become of it.
    const bool converted = dir.read("out.ren").find("late body") != std::string::npos;
    const std::vector<std::string> now = listed(dir, "inbox.box");
    // Holds whatever the timing was: an entry that is still listed must have its file.
    for (const std::string& n : now) ASSERT_TRUE(dir.exists("mailbox/" + n + ".wml")) << "round " << round << ": " << n;
    // If the late mail did reach the card, the purge may have deleted it, so its entry and file
    // are required only in the other case.
    if (!converted) {
      // Not converted: still listed, with its file.
      EXPECT_NE(std::find(now.begin(), now.end(), "late"), now.end()) << "round " << round;
      EXPECT_TRUE(dir.exists("mailbox/late.wml")) << "round " << round;
    }
    // The next round must start without the late mail; its entry goes when the box file is written
    // again.
    std::filesystem::remove(dir.root() / "mailbox/late.wml");
  }
}

TEST(ConvertPurge, AKillAtAnyMomentLeavesAWholeBoxFileListingOnlyMailsThatExist) {
  constexpr int mails = 1500;
  std::vector<std::string> names;
  for (int i = 0; i < mails; ++i) names.push_back("k" + std::to_string(i));
  std::mt19937 random(20261221);
  for (int round = 0; round < 10; ++round) {
    // Each round needs a new store, since a kill may leave the last one at any stage of the purge.
    AlMailDir dir;
    write_two_folders(dir, names, {"s1", "s2"});
    const std::string before = dir.read("mailbox/inbox.box");
    // The box file up to and including the [Mails] line, which a purge keeps; 9 is that line's
    // length with its CR LF.
    const std::string head = before.substr(0, before.find("[Mails]\r\n") + 9);
    RunOptions options = with_args({"convert", "1", "2", "--purge", "-o", "out"});
    const int delay_ms = std::uniform_int_distribution<int>(5, 120)(random);
    // SIGKILL cannot be caught, so the program gets no chance to tidy up. The wrapper ends with 0
    // in any case, because the state of the files is what counts here, not the status; the kill
    // may also come after the program has ended.
    options.wrapper = {"sh", "-c",
                       "\"$0\" \"$@\" & p=$!; sleep " + std::to_string(delay_ms / 1000.0) +
                           "; kill -9 $p 2>/dev/null; wait $p; exit 0"};
    dir.run("", options);
    const std::string box = dir.read("mailbox/inbox.box");
    // The box file is either untouched or has its full heading. One cut off while being written
    // would be shorter than the heading and fail.
    ASSERT_TRUE(box == before || box.rfind(head, 0) == 0) << "round " << round;
    // This demands an order of steps: an entry has to leave the list before its file is deleted.
    // The other way round, a kill between the two would leave a listed mail without its file.
    for (const char* folder : {"inbox.box", "second.box"})
      for (const std::string& n : listed(dir, folder))
        ASSERT_TRUE(dir.exists("mailbox/" + n + ".wml")) << "round " << round << ": " << n;
    // What was listed and is no longer listed had been converted.
    const std::string card = dir.read("out.ren");
    // A changed list means the purge had begun, and by then the folder's 1500 records had to be in
    // the card file. Folder 2 may add more, hence "at least".
    ASSERT_TRUE(box == before || whole_records(card) >= static_cast<std::size_t>(mails)) << "round " << round;
  }
}

// --- check -----------------------------------------------------------------

TEST(CheckCommand, ACleanStoreGivesASummaryLinePerFolderAndStatusZero) {
  AlMailDir dir;
  dir.copy_sample();
  const auto before = snapshot(dir);
  RunResult r = command(dir, {"check"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, sjis("0 <受信箱> default.box: 3 通、問題なし\n"
                        "1 <Work> work.box: 3 通、問題なし\n"
                        "2 <fpr> fpr.box: 4 通、問題なし\n"
                        "3 <家族> family.box: 2 通、問題なし\n"
                        "4 <Archive 1997> archive.box: 0 通、問題なし\n"));
  EXPECT_EQ(r.err, "");
  // The lines follow the arguments, and a title and a number can be mixed.
  r = command(dir, {"check", "fpr", "0"});
  EXPECT_EQ(r.out, sjis("2 <fpr> fpr.box: 4 通、問題なし\n0 <受信箱> default.box: 3 通、問題なし\n"));
  EXPECT_EQ(snapshot(dir), before);
}

TEST(CheckCommand, AMissingMessageFileIsOneLineWithItsFolderLineAndEntry) {
  AlMailDir dir;
  write_two_folders(dir, {"m1", "m2"}, {"s1"});
  std::filesystem::remove(dir.mailbox() / "m2.wml");
  const auto before = snapshot(dir);
  RunResult r = command(dir, {"check"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, sjis("0 <Default> default.box: 0 通、問題なし\n"
                        "1 <inbox> inbox.box:5: m2=R: メールのファイルがありません: " + shown_path("mailbox/m2.wml") + "\n"
                        "1 <inbox> inbox.box: 2 通、問題 1 件\n"
                        "2 <second> second.box: 1 通、問題なし\n"));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(snapshot(dir), before);
  // Only the folders named.
  r = command(dir, {"check", "second"});
  EXPECT_EQ(r.status, 0);
}

TEST(CheckCommand, EveryKindOfProblemInOneFolder) {
  AlMailDir dir;
  write_two_folders(dir, {"ok"});
  dir.write("mailbox/cut.wml", "Subject: cut\r\nFrom: x\r\n");
  dir.write("mailbox/lf.wml", "Subject: lf\r\n\r\nhalf\nline\r\n");
  std::filesystem::create_directory(dir.mailbox() / "dir.wml");
  dir.write("mailbox/inbox.box", "[Box]\r\nTitle=inbox\r\n[Mails]\r\n"
                                 "ok=R\r\nnoequals\r\n..\\up=R\r\ncut=R\r\nlf=C\r\ndir=R\r\nok=R\nok=R\r\n");
  RunResult r = dir.run("", in_utf8({"check", "1"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(text_in_utf8(r.out),
            "1 <inbox> inbox.box:5: noequals: 「=」がありません\n"
            "1 <inbox> inbox.box:6: ..\\up=R: 名前にディレクトリが含まれています\n"
            "1 <inbox> inbox.box:7: cut=R: ヘッダーの途中でファイルが終わっています: " + shown_path("mailbox/cut.wml") + "\n"
            "1 <inbox> inbox.box:8: lf=C: " + shown_path("mailbox/lf.wml") + " の 3 行目に LF だけの改行があります\n"
            "1 <inbox> inbox.box:9: dir=R: 普通のファイルではありません: " + shown_path("mailbox/dir.wml") + "\n"
            "1 <inbox> inbox.box:10: ok=R^Jok=R: LF だけの改行があります\n"
            "1 <inbox> inbox.box: 7 通、問題 6 件\n");
}

TEST(CheckCommand, AFifoInTheMailboxIsReportedWithoutWaitingForIt) {
  if (running_under_runner()) GTEST_SKIP() << "a POSIX FIFO";
  AlMailDir dir;
  write_two_folders(dir, {"m1", "pipe"});
  std::filesystem::remove(dir.mailbox() / "pipe.wml");
  ASSERT_EQ(mkfifo((dir.mailbox() / "pipe.wml").c_str(), 0600), 0);
  RunOptions options = with_args({"check", "1"});
  // An open that waited for a writer on the FIFO would never return; the limit turns that into a
  // failure instead of a test that hangs.
  options.timeout_seconds = 10;
  RunResult r = dir.run("", options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, sjis("1 <inbox> inbox.box:5: pipe=R: 普通のファイルではありません: mailbox/pipe.wml\n"
                        "1 <inbox> inbox.box: 2 通、問題 1 件\n"));
}

// --- README -----------------------------------------------------------------

// The README's examples of the commands, run in a copy of the sample one
// after another: each shows exactly what the command prints.
TEST(CommandReadme, TheExamplesPrintWhatTheReadmeShows) {
  // The README lies two directories above the sample.
  const std::filesystem::path readme =
      std::filesystem::path(MAIL2REN_SAMPLE_DIR).parent_path().parent_path() / "README.md";
  std::ifstream in(readme, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The line breaks on both sides make this match the whole heading line and not a mention within
  // the text.
  const std::size_t section = text.find("\n## コマンドで使う / Commands\n");
  ASSERT_NE(section, std::string::npos);
  // 6 is the length of the opening fence with its line break, so the block starts at the first
  // example line.
  const std::size_t begin = text.find("```sh\n", section) + 6;
  const std::string block = text.substr(begin, text.find("```\n", begin) - begin);

  AlMailDir dir;
  dir.copy_sample();
  std::vector<std::pair<std::vector<std::string>, std::string>> examples;  // the words, what they print
  // Goes through the block line by line. The closing fence starts a line of its own, so the last
  // example line ends in a line break too and `end` is found each time.
  for (std::size_t at = 0; at < block.size();) {
    const std::size_t end = block.find('\n', at);
    const std::string line = block.substr(at, end - at);
    at = end + 1;
    // A line without "$ " is output of the command above it; several such lines are joined again
    // with their line breaks.
    if (!line.starts_with("$ ")) {
      ASSERT_FALSE(examples.empty()) << line;
      examples.back().second += line + "\n";
      continue;
    }
    // Drops the "$ " and a remark after " # ". Without a remark, find gives npos, and the count is
    // still so large that substr takes the rest of the line.
    std::istringstream words(line.substr(2, line.find(" # ") - 2));
    std::vector<std::string> args;
    // The words are split at blanks with no regard to quotes, so an example cannot hold a quoted
    // name with a space. The README's directory is replaced by the test's own.
    for (std::string w; words >> w;) args.push_back(w == "/tmp/al" ? dir.root().string() : w);
    examples.emplace_back(args, "");
  }
  // Guards against a README whose layout has changed so that too few examples are found and the
  // loop below tests little.
  ASSERT_GE(examples.size(), 5u);
  for (const auto& [args, shown] : examples) {
    if (args[0] == "cp") continue;  // the copy is the test's own
    ASSERT_EQ(args[0], "mail2ren");
    // The examples share one directory and run in the README's order, so a later one sees the card
    // files of those before it.
    RunResult r = dir.run("", in_utf8(std::vector<std::string>(args.begin() + 1, args.end())));
    EXPECT_EQ(r.status, 0) << args[1] << r.err;
    EXPECT_EQ(text_in_utf8(r.out), shown) << args[1];
  }
}

// --- on a terminal ---------------------------------------------------------

/// The program with standard error on a pseudo-terminal and standard
/// output on a pipe; both as they were written, once it has ended.
struct TerminalRun {
  // Stays -1 if no pipe could be made and the program was never started.
  int status = -1;
  std::string screen;
  std::string out;
};

TerminalRun run_with_error_on_terminal(const AlMailDir& dir, const std::vector<std::string>& args) {
  int out_pipe[2];
  if (pipe(out_pipe) != 0) return {};
  int master = -1;
  // forkpty gives the child the terminal as standard input, output and error. The child then moves
  // only its output to the pipe, which leaves the error on the terminal.
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    dup2(out_pipe[1], 1);
    close(out_pipe[0]);
    close(out_pipe[1]);
    // _exit leaves at once, without the test program's exit handlers or a second flush of buffers
    // copied by the fork.
    if (chdir(dir.root().c_str()) != 0) _exit(126);
    setenv("LC_ALL", "C", 1);
    std::vector<char*> argv;
    const std::string program = program_path();
    // execv wants pointers to non-const characters. They point into `program` and `args`, which
    // both live until the call.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The parent must give up its own writing end, or the pipe would never report its end after the
  // child has gone.
  close(out_pipe[1]);
  TerminalRun run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool screen_open = true, out_open = true;
  // Reads on until both channels have ended, since one may still hold bytes when the other closes.
  // The deadline bounds the loop if the program hangs.
  while ((screen_open || out_open) && std::chrono::steady_clock::now() < deadline) {
    pollfd fds[2] = {{master, POLLIN, 0}, {out_pipe[0], POLLIN, 0}};
    // Wakes at least every 100 ms so that the deadline is looked at even when nothing is written.
    if (poll(fds, 2, 100) <= 0) continue;
    char buffer[4096];
    for (int i = 0; i < 2; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      // The two channels end differently: the pipe gives 0 bytes, while on Linux the terminal's
      // master side gives a read error once the child's side is closed. Both count as closed.
      if (n > 0)
        (i == 0 ? run.screen : run.out).append(buffer, static_cast<std::size_t>(n));
      else
        (i == 0 ? screen_open : out_open) = false;
    }
  }
  // Closing the master side hangs up the terminal: a child still running after the deadline gets
  // SIGHUP, which ends a program that does not handle it, so that waitpid can return.
  close(master);
  close(out_pipe[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  // The same form a shell uses: the exit status, or 128 plus the number of the signal.
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return run;
}

TEST(CommandProgress, OnATerminalStandardErrorShowsTheProgressAndClearsIt) {
  if (running_under_runner()) GTEST_SKIP() << "a POSIX pseudo-terminal";
  const std::pair<std::string, std::string> cases[] = {
      {"convert", "1 <inbox> inbox.box: 3 通を tomoko.ren に書きました\n"},
      {"check", "1 <inbox> inbox.box: 3 通、問題なし\n"},
  };
  for (const auto& [name, summary] : cases) {
    AlMailDir dir;
    write_two_folders(dir, {"m1", "m2", "m3"});
    const TerminalRun run = run_with_error_on_terminal(dir, {name, "1"});
    EXPECT_EQ(run.status, 0) << name;
    // The first mail is drawn at once: the folder and mails done of the total.
    const std::string bar = "1 <inbox> inbox.box  1/3 " + sjis("通");
    // Each drawing starts with a carriage return to overwrite the line. The bar is 27 bytes long;
    // its one kanji takes two bytes in CP932 and two columns on the screen, so blanking by byte
    // count covers exactly what was drawn.
    EXPECT_NE(run.screen.find("\r" + bar), std::string::npos) << name << ": " << utf8(run.screen);
    // ...and blanked out before the summary goes to standard output.
    EXPECT_NE(run.screen.find("\r" + std::string(bar.size(), ' ') + "\r"), std::string::npos) << utf8(run.screen);
    // Standard output went to the pipe, so this also shows that no part of the progress was
    // written there.
    EXPECT_EQ(run.out, sjis(summary)) << name;
  }
}

}  // namespace
}  // namespace mail2ren::e2e
