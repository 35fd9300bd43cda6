// mail2ren list: the folder table for a person or a script.

#include <gtest/gtest.h>

#include "e2e/commands_support.h"

namespace mail2ren::e2e {
namespace {

using namespace commands;

// The folder number is the row's place: default.box is row 0 and the profile's boxes follow from
// 1. A folder with no mails still gets its row, with a count of 0.
TEST(ListCommand, OneTabSeparatedLinePerFolderAfterAHeader) {
  AlMailDir dir;
  dir.copy_sample();
  // Taken before the run so that the comparison at the end shows that listing changed nothing in
  // the directory.
  const auto before = snapshot(dir);
  RunResult r = command(dir, {"list"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, said("番号\t名前\t.box ファイル\tメール\n", "number\ttitle\tbox file\tmails\n") +
                       sjis(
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
  // Each control byte is shown as "^" and the byte plus 0x40: tab 0x09 becomes "^I", ESC 0x1B
  // becomes "^[". A raw tab in a title would add a column to its row.
  dir.write("mailbox/a.box", "[Box]\r\nTitle=tab\there\x1b[2J\r\n[Mails]\r\n");
  RunResult r = dir.run("", in_utf8({"list"}));
  EXPECT_EQ(r.status, 0) << r.err;
  // A console that shows Japanese gets the header in Japanese.
  EXPECT_EQ(text_in_utf8(r.out), "番号\t名前\t.box ファイル\tメール\n0\t受信箱\tdefault.box\t1\n1\ttab^Ihere^[[2J\ta.box\t0\n");
}

TEST(ListCommand, AStoreThatCannotBeReadNamesTheFileAndTheCause) {
  struct Case {
    const char* what;
    std::vector<std::string> box_files;  // named in the profile; empty: no profile at all
    std::string expected_err;
  };
  const Case cases[] = {
      {"no mailbox here", {}, "mail2ren: " + shown_path("mailbox/almail.prf") + ": " + said("ファイルが見つかりません", "file not found") + "\n"},
      // The file to mend, as the dialogue names it.
      {"a box file name with a directory part", {"work.box", "..\\outside.box"},
       "mail2ren: " + shown_path("mailbox/almail.prf") + ": " + said("ファイル名かパスが正しくありません", "bad file name or path") + "\n"},
  };
  for (const Case& c : cases) {
    AlMailDir dir;
    // With no box files the profile is never written, so the mailbox directory exists but
    // almail.prf does not.
    if (!c.box_files.empty()) {
      dir.write_profile(c.box_files);
      // Both plain boxes exist, which leaves the name with "..\" as the only cause of failure.
      dir.write_box("default.box", "Default", {});
      dir.write_box("work.box", "Work", {});
    }

    RunResult r = command(dir, {"list"});
    EXPECT_EQ(r.status, 1) << c.what;
    // Not even the header may come out before the failure.
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(r.err, c.expected_err) << c.what;
  }
}

}  // namespace
}  // namespace mail2ren::e2e
