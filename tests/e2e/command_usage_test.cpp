// The command line of the commands: -C DIR, help and usage errors.

#include <gtest/gtest.h>

#include "e2e/commands_support.h"

namespace mail2ren::e2e {
namespace {

using namespace commands;

// --- -C DIR ----------------------------------------------------------------

TEST(DirectoryOption, EveryCommandAndTheDialogueWorkAsIfStartedThere) {
  AlMailDir dir;
  dir.copy_sample();
  // Writing a file is what makes the directory elsewhere, which the runs below start in. It holds
  // no mailbox/, so a command that ignored -C would find no store.
  dir.write("elsewhere/.keep", "");
  // From a directory without mailbox/, by an absolute and a relative name.
  RunOptions options = with_args({"-C", dir.root().string(), "list"});
  options.cwd = "elsewhere";
  RunResult r = dir.run("", options);
  EXPECT_EQ(r.status, 0) << r.err;
  // One heading line and five folders make 6 lines.
  EXPECT_EQ(count_of(r.out, "\n"), 6u) << r.out;

  // The options object is used again, so the start directory is still elsewhere and ".." is the
  // store's root. The name given to -o must be taken from there too, which the next two checks on
  // x.ren show.
  options.args = {"-C", "..", "convert", "3", "-o", "x"};
  r = dir.run("", options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(dir.exists("x.ren"));
  EXPECT_FALSE(dir.exists("elsewhere/x.ren"));

  // -C before the dialogue: the card file lands beside mailbox/ as well.
  options.args = {"-C", ".."};
  // The answers are folder 3, card file d, n to the purge question, then 99 to leave.
  r = dir.run("3\nd\nn99\n", options);
  EXPECT_EQ(r.status, 0) << utf8(r.out);
  // The same folder was converted by command and by dialogue, so the two card files must agree
  // byte for byte.
  EXPECT_EQ(dir.read("d.ren"), dir.read("x.ren"));

  // Each -C from the one before.
  options.args = {"-C", "..", "-C", "mailbox", "-C", "..", "check"};
  // From elsewhere the steps lead to the root, into mailbox and back to the root. Were each -C
  // taken from the start directory instead, "mailbox" would be looked for in elsewhere and not be
  // found.
  EXPECT_EQ(dir.run("", options).status, 0);
}

TEST(DirectoryOption, ADirectoryThatCannotBeEnteredIsNamed) {
  AlMailDir dir;
  dir.copy_sample();
  // Once with a command and once without, where the dialogue would start: both must stop before
  // anything reaches standard output.
  for (std::vector<std::string> args : {std::vector<std::string>{"-C", "nowhere", "list"},
                                        std::vector<std::string>{"-C", "nowhere"}}) {
    RunResult r = command(dir, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "mail2ren: nowhere: " + said("ファイルが見つかりません", "file not found") + "\n");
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
  // Each part may stand anywhere in the text; the order of the commands is not tested.
  for (const std::string& part : parts) EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
  // The last case pairs --help with a directory that does not exist: help must be given all the
  // same, with status 0.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"list", "--help"}, "Usage: mail2ren [-C DIR] list\n"},
      {{"check", "-h"}, "Usage: mail2ren [-C DIR] check [FOLDER...]\n"},
      {{"convert", "--help"}, "Usage: mail2ren [-C DIR] convert [-o FILE | -a FILE] [--purge] [--dry-run] [--from DATE]"},
      {{"-C", "nowhere", "convert", "--all", "--help"}, "Usage: mail2ren [-C DIR] convert"},
  };
  for (const auto& [args, start] : cases) {
    r = command(dir, args);
    EXPECT_EQ(r.status, 0) << args[0];
    // The synopsis stands in its own words in either language.
    const std::string usage = said("使い方: ", "Usage: ") + start.substr(std::string("Usage: ").size());
    // Compares the beginning alone. Where a case ends in a line break, as for list, this also
    // shows that nothing follows the synopsis on its line.
    EXPECT_EQ(r.out.substr(0, usage.size()), usage);
    EXPECT_NE(r.out.find(said("終了コード", "Exit status")), std::string::npos) << args[0];
    EXPECT_EQ(r.err, "");
  }
}

TEST(CommandUsage, AWrongCommandLineEndsWithStatusTwoBeforeAnythingIsWritten) {
  struct Case {
    std::vector<std::string> args;
    std::string error;  // the first line on standard error (UTF-8)
  };
  // Status 2 is kept for a wrong command line; a directory that cannot be entered gives 1, as the
  // test above shows.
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

      {{"convert", "Twin"}, "mail2ren: convert: 'Twin' names more than one folder (5, 6): name it by its number"},

      {{"check", "2", "fpr"}, "mail2ren: check: 'fpr' names folder 2 again: name each folder once"},
  };
  // Each case gets its own store, so the snapshot shows what this one command line did.
  for (const Case& c : cases) {
    AlMailDir dir;
    dir.copy_sample();
    // Two folders of one title.
    std::string profile = dir.read("mailbox/almail.prf") + "UserBox5=twin1.box\r\nUserBox6=twin2.box\r\n";
    // The sample ends at folder 4, so the two added boxes become folders 5 and 6, the numbers the
    // message about Twin gives.
    dir.write("mailbox/almail.prf", profile);
    dir.write_box("twin1.box", "Twin", {});
    dir.write_box("twin2.box", "Twin", {});
    // tomoko.ren is the default card file. A convert that started before the error was found would
    // move or replace it, and the snapshot would differ.
    dir.write("tomoko.ren", "yesterday's cards");
    const auto before = snapshot(dir);
    // The C locale's console shows no Japanese: the messages are English
    // (Japanese in the Windows build, which shows it on every console).
    RunResult r = command(dir, c.args);
    EXPECT_EQ(r.status, 2) << c.error;
    EXPECT_EQ(r.out, "") << c.error;
    // The error texts in the table are English, so for the Windows build only the Japanese usage
    // line is looked for.
    if (running_under_runner()) {
      EXPECT_NE(r.err.find(sjis("\n使い方: mail2ren")), std::string::npos) << r.err;
    } else {
      // The first line is the error itself; the usage text and the pointer to --help follow it.
      EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.error);
      EXPECT_NE(r.err.find("\nusage: mail2ren"), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("--help'.\n"), std::string::npos) << r.err;
    }
    EXPECT_EQ(snapshot(dir), before) << c.error;
  }
}

TEST(CommandUsage, AConsoleThatShowsJapaneseGetsTheUsageErrorInJapanese) {
  struct Case {
    std::vector<std::string> args;
    std::string error;  // the first line on standard error (UTF-8)
  };
  // 受信 is just the beginning of the title 受信箱 and must not match it. In the next case one folder
  // is named three ways, by number, title and box file, and the first repeat is the one reported.
  // 1997-02-30 has the right form but is no day of the calendar.
  const Case cases[] = {
      {{"lst"}, "mail2ren: 'lst' はコマンドではありません（list, check, convert）"},
      {{"--frobnicate"}, "mail2ren: '--frobnicate' は mail2ren のオプションではありません"},
      {{"convert", "1", "-o"}, "mail2ren: convert: -o にはファイル名が要ります"},
      {{"convert", "1", "受信"}, "mail2ren: convert: フォルダ '受信' はありません（'mail2ren list' で一覧が出ます）"},
      {{"convert", "0", "受信箱", "default.box"},
       "mail2ren: convert: '受信箱' はフォルダ 0 を二度指しています: 一度ずつ指定してください"},
      {{"convert", "1", "--from", "1997-02-30"}, "mail2ren: convert: '1997-02-30' は --from の日付ではありません（YYYY-MM-DD）"},
  };
  for (const Case& c : cases) {
    AlMailDir dir;
    dir.copy_sample();
    const auto before = snapshot(dir);
    // The UTF-8 locale serves both ways: the Japanese folder names reach the program as arguments,
    // and the messages come back in Japanese.
    RunResult r = dir.run("", in_utf8(c.args));
    EXPECT_EQ(r.status, 2) << c.error;
    EXPECT_EQ(r.out, "") << c.error;
    const std::string err = text_in_utf8(r.err);
    EXPECT_EQ(err.substr(0, err.find('\n')), c.error);
    EXPECT_NE(err.find("\n使い方: mail2ren"), std::string::npos) << err;
    EXPECT_NE(err.find("--help' を見てください。\n"), std::string::npos) << err;
    // Even the case whose folders exist but are named twice must leave the store as it was.
    EXPECT_EQ(snapshot(dir), before) << c.error;
  }
}

}  // namespace
}  // namespace mail2ren::e2e
