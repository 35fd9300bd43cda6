// A folder whose box file is missing or cannot be read stops only itself in
// the commands: list shows it with its cause, check reports it, convert of
// the other folders goes on and convert of it is an error naming it. The
// folder numbers stay those of the dialogue.

#include <gtest/gtest.h>

#include "e2e/commands_support.h"

namespace mail2ren::e2e {
namespace {

using namespace commands;

struct Spoiled {
  const char* what;
  std::string cause;  // after the folder's label
};

/// Folder 1 "Work" with two mails, folder 2 spoiled as `what` says, folder 3
/// "Late" with one mail.
void write_store(const AlMailDir& dir, const std::string& what) {
  dir.write_profile({"work.box", "bad.box", "late.box"});
  dir.write_box("default.box", "Default", {});
  dir.write_box("work.box", "Work", {"w1=R", "w2=R"});
  dir.write_box("late.box", "Late", {"l1=R"});
  for (const char* m : {"w1", "w2", "l1"}) dir.write_mail(m, {std::string("Subject: ") + m}, {"text"});
  if (what == "LF line ends") dir.write("mailbox/bad.box", "[Box]\nTitle=Bad\n[Mails]\nw1=R\n");
}

const Spoiled spoiled[] = {
    {"missing", shown_path("mailbox/bad.box") + ": " + said("ファイルが見つかりません", "file not found")},
    {"LF line ends", shown_path("mailbox/bad.box") + ": " +
                         said("ファイルが途中で終わっています（行末が CR LF でなく LF です: テキストモードでコピーしましたか？）",
                              "the file ends too early (lines end in LF, not CR LF: copied in text mode?)")},
};

TEST(UnreadableBoxFile, ListShowsTheFolderInItsPlaceWithItsCause) {
  for (const Spoiled& c : spoiled) {
    AlMailDir dir;
    write_store(dir, c.what);
    RunResult r = command(dir, {"list"});
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, said("番号\t名前\t.box ファイル\tメール\n", "number\ttitle\tbox file\tmails\n") + "0\tDefault\tdefault.box\t0\n1\tWork\twork.box\t2\n"
                     "2\t\tbad.box\t-\n3\tLate\tlate.box\t1\n")
        << c.what;
    EXPECT_EQ(r.err, "mail2ren: list: 2 <> bad.box: " + c.cause + "\n") << c.what;
  }
}

TEST(UnreadableBoxFile, CheckReportsItAndChecksTheOthers) {
  for (const Spoiled& c : spoiled) {
    AlMailDir dir;
    write_store(dir, c.what);
    RunResult r = command(dir, {"check"});
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_NE(r.out.find("1 <Work> work.box: 2 "), std::string::npos) << c.what << "\n" << r.out;
    EXPECT_NE(r.out.find("3 <Late> late.box: 1 "), std::string::npos) << c.what << "\n" << r.out;
    EXPECT_EQ(r.err, "mail2ren: check: 2 <> bad.box: " + c.cause + "\n") << c.what;
  }
}

TEST(UnreadableBoxFile, ConvertGoesOnWithTheOtherFoldersAndNamesIt) {
  for (const Spoiled& c : spoiled) {
    AlMailDir dir;
    write_store(dir, c.what);
    RunResult all = command(dir, {"convert", "--all"});
    EXPECT_EQ(all.status, 1) << c.what;
    EXPECT_EQ(all.err, "mail2ren: convert: 2 <> bad.box: " + c.cause + "\n") << c.what;
    EXPECT_NE(all.out.find("1 <Work> work.box: 2 "), std::string::npos) << c.what << "\n" << all.out;
    EXPECT_NE(all.out.find("3 <Late> late.box: 1 "), std::string::npos) << c.what << "\n" << all.out;
    EXPECT_EQ(whole_records(dir.read("tomoko.ren")), 3u) << c.what;

    // Named alone, it is an error and no card file is made.
    AlMailDir alone;
    write_store(alone, c.what);
    RunResult r = command(alone, {"convert", "2", "-o", "bad"});
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(r.err, "mail2ren: convert: 2 <> bad.box: " + c.cause + "\n") << c.what;
    EXPECT_FALSE(alone.exists("bad.ren")) << c.what;
  }
}

}  // namespace
}  // namespace mail2ren::e2e
