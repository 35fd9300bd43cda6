// The command line's words: what each form means, and every form that is a
// usage error; which folder a word names; the card file names of --split.

#include "driver/command_line.h"

#include <gtest/gtest.h>

#include "support/sjis.h"

namespace mail2ren {
namespace {

using testing::sjis;

std::string describe(const CommandLine& line) {
  std::string out = std::string(command_name(line.command));
  if (out.empty()) out = "dialogue";
  for (const SjisString& d : line.directories) out += " C=" + d;
  if (line.help) out += " help";
  if (command_name(line.command) == "convert") {
    out += line.target == CardTarget::new_file ? " new=" : line.target == CardTarget::append ? " append=" : " split";
    if (line.target != CardTarget::per_folder) out += line.card_file;
    if (line.all_folders) out += " all";
    if (line.purge) out += " purge";
  }
  for (const SjisString& f : line.folders) out += " [" + f + "]";
  if (line.action == ProgramAction::help) out += " {--help}";
  if (line.action == ProgramAction::version) out += " {--version}";
  return out;
}

TEST(CommandLine, WhatEachFormMeans) {
  struct Case {
    std::vector<SjisString> words;
    std::string meaning;
  };
  const Case cases[] = {
      {{}, "dialogue"},
      {{"-C", "store"}, "dialogue C=store"},
      {{"-C", "a", "-C", "b"}, "dialogue C=a C=b"},
      {{"--help"}, "dialogue {--help}"},
      {{"-C", "a", "--version"}, "dialogue C=a {--version}"},
      // The console's encoding is the program's option, settled before the
      // command line is read, wherever it stands.
      {{"-C", "a", "--encoding=utf-8", "--help"}, "dialogue C=a {--help}"},
      {{"--encoding=utf-8", "-C", "a"}, "dialogue C=a"},
      {{"--encoding=euc-jp", "list"}, "list"},
      {{"convert", "--encoding=utf-8", "3"}, "convert new=tomoko [3]"},
      {{"check", "--", "--encoding=utf-8"}, "check [--encoding=utf-8]"},
      {{"list"}, "list"},
      {{"-C", "a", "list"}, "list C=a"},
      {{"list", "--help"}, "list help"},
      {{"check"}, "check"},
      {{"check", "1", "work.box", "-h"}, "check help [1] [work.box]"},
      {{"check", "--", "-odd", "--help"}, "check [-odd] [--help]"},
      {{"convert", "3"}, "convert new=tomoko [3]"},
      {{"convert", "3", "-o", "x"}, "convert new=x [3]"},
      {{"convert", "-o", "x.ren", "3", "1"}, "convert new=x.ren [3] [1]"},
      {{"convert", "-a", "old", "--purge", "2"}, "convert append=old purge [2]"},
      {{"convert", "--all"}, "convert new=tomoko all"},
      {{"convert", "--all", "--split", "--purge"}, "convert split all purge"},
      {{"convert", "--split", "1", "2"}, "convert split [1] [2]"},
      {{"convert", "--all", "-a", "year"}, "convert append=year all"},
      {{"convert", "-o", "-", "1"}, "convert new=- [1]"},
      {{"convert", "1", "-"}, "convert new=tomoko [1] [-]"},
      {{"convert", "--", "-o"}, "convert new=tomoko [-o]"},
      // Help wins over whatever else is wrong.
      {{"convert", "--bogus", "--help"}, "convert help new=tomoko"},
      {{"list", "1", "--help"}, "list help [1]"},
      // As getopt reads them: -V, -CDIR, --encoding NAME.
      {{"-V"}, "dialogue {--version}"},
      {{"-Cstore", "list"}, "list C=store"},
      {{"-C", "a", "-Cb", "-h"}, "dialogue C=a C=b {--help}"},
      {{"--encoding", "utf-8", "list"}, "list"},
      {{"convert", "--encoding", "utf-8", "3"}, "convert new=tomoko [3]"},
  };
  for (const Case& c : cases) {
    const CommandLine line = parse_command_line(c.words);
    EXPECT_EQ(line.usage_error, "") << c.meaning;
    EXPECT_EQ(describe(line), c.meaning);
  }
}

TEST(CommandLine, UsageErrorsSayWhatIsWrong) {
  struct Case {
    std::vector<SjisString> words;
    std::string error;
  };
  const Case cases[] = {
      {{"-C"}, "-C needs a directory"},
      {{"-C", "a", "-C"}, "-C needs a directory"},
      {{"lst"}, "'lst' is not a command (list, check, convert)"},
      {{"-C", "a", "convrt", "1"}, "'convrt' is not a command (list, check, convert)"},
      {{"list", "1"}, "list takes no folders"},
      {{"list", "--all"}, "'--all' is not an option of list"},
      {{"check", "--purge", "1"}, "'--purge' is not an option of check"},
      {{"check", "-C", "a"}, "'-C' is not an option of check"},
      {{"convert"}, "no folder named (or --all for every folder)"},
      {{"convert", "--purge"}, "no folder named (or --all for every folder)"},
      {{"convert", "-o"}, "-o needs a file name"},
      {{"convert", "1", "-a"}, "-a needs a file name"},
      {{"convert", "1", "-o", ""}, "-o needs a file name"},
      {{"convert", "1", "-o", "x", "-o", "y"}, "one card file only: -o or -a, once"},
      {{"convert", "1", "-o", "x", "-a", "x"}, "one card file only: -o or -a, once"},
      {{"convert", "--all", "1"}, "--all or folders, not both"},
      {{"convert", "--all", "--split", "-o", "x"}, "--split names the card files itself: no -o or -a with it"},
      {{"convert", "-a", "x", "--split", "1"}, "--split names the card files itself: no -o or -a with it"},
      // A mistyped --all is not "-a ll".
      {{"convert", "-all"}, "'-all' is not an option of convert"},
      {{"convert", "-ox", "1"}, "'-ox' is not an option of convert"},
      {{"convert", "1", "--output=x"}, "'--output=x' is not an option of convert"},
      // The program's own options.
      {{"--frobnicate"}, "'--frobnicate' is not an option of mail2ren"},
      {{"-C", "a", "--help=1"}, "'--help=1' is not an option of mail2ren"},
      {{"--encoding=latin1"}, "'latin1' is not an encoding of --encoding (utf-8, euc-jp or cp932)"},
      {{"--encoding="}, "'' is not an encoding of --encoding (utf-8, euc-jp or cp932)"},
      {{"--encoding"}, "--encoding needs an encoding (utf-8, euc-jp or cp932)"},
      {{"--encoding=utf-8", "list", "--encoding=cp932"}, "--encoding given twice"},
      {{"--help", "--version"}, "--help or --version, one of them once"},
      {{"--help", "list"}, "'list' after --help or --version"},
      {{"folder"}, "'folder' is not a command (list, check, convert)"},
  };
  for (const Case& c : cases) {
    const CommandLine line = parse_command_line(c.words);
    EXPECT_EQ(line.usage_error, c.error) << describe(line);
  }
}

FolderTable sample_folders() {
  return FolderTable({
      {"default.box", sjis("受信箱")},
      {"work.box", "Work"},
      {"fpr.box", "fpr"},
      {"family.box", sjis("家族")},
      {"2003.box", "Work"},
      {"odd.box", "1"},
      {"7.box", "7.box"},
  });
}

TEST(CommandLine, AFolderIsNamedByItsNumberTitleOrBoxFile) {
  struct Case {
    std::string word;  // UTF-8
    int number;        // -1 for a usage error
    std::string error;
  };
  const Case cases[] = {
      {"0", 0, ""},
      {"3", 3, ""},
      {"03", 3, ""},
      {"fpr", 2, ""},
      {"fpr.box", 2, ""},
      {"家族", 3, ""},
      {"family.box", 3, ""},
      {"default.box", 0, ""},
      {"7.box", 6, ""},  // title and box file of one folder
      {"7", -1, "no folder '7' ('mail2ren list' shows the folders)"},
      {"99", -1, "no folder '99' ('mail2ren list' shows the folders)"},
      {"-1", -1, "no folder '-1' ('mail2ren list' shows the folders)"},
      {"2.5", -1, "no folder '2.5' ('mail2ren list' shows the folders)"},
      {"FPR", -1, "no folder 'FPR' ('mail2ren list' shows the folders)"},
      {"fpr ", -1, "no folder 'fpr ' ('mail2ren list' shows the folders)"},
      {"", -1, "no folder '' ('mail2ren list' shows the folders)"},
      {"99999999999999999999", -1, "no folder '99999999999999999999' ('mail2ren list' shows the folders)"},
      {"Work", -1, "'Work' names more than one folder (1, 4): name it by its number"},
      // Folder 1 by its number, folder 5 by its title.
      {"1", -1, "'1' names more than one folder (1, 5): name it by its number"},
      {"2003.box", 4, ""},
  };
  const FolderTable folders = sample_folders();
  for (const Case& c : cases) {
    const FolderLookup lookup = look_up_folder(folders, sjis(c.word));
    EXPECT_EQ(lookup.number, c.number) << c.word;
    EXPECT_EQ(lookup.usage_error, sjis(c.error)) << c.word;
  }
}

TEST(CommandLine, SplitCardFilesAreNamedAfterTheBoxFiles) {
  const std::pair<std::string, std::string> cases[] = {
      {"work.box", "work.ren"}, {"default.box", "default.ren"}, {"a.b.box", "a.b.ren"},
      {"notes", "notes.ren"},   {"x.BOX", "x.BOX.ren"},         {".box", ".box.ren"},
      {"家族.box", "家族.ren"},
  };
  for (const auto& [box, card] : cases) EXPECT_EQ(split_card_file(sjis(box)), sjis(card)) << box;
}

}  // namespace
}  // namespace mail2ren
