#include "store/catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/failures.h"
#include "support/memory_file_system.h"
#include "text/failure.h"
#include "support/sjis.h"

namespace mail2ren {
namespace {

using testing::MemoryFileSystem;
using testing::sjis;

using Files = std::vector<std::pair<std::string, std::string>>;

struct Outcome {
  int error = 0;
  std::vector<std::string> boxes;
  std::vector<std::string> titles;
};

Outcome catalogue_of(const Files& files) {
  MemoryFileSystem fs;
  fs.add_directory("mailbox");
  for (const auto& [name, bytes] : files) fs.write("mailbox/" + name, bytes);
  LineFiles lines(fs);
  Outcome outcome;
  try {
    FolderTable table = build_folder_table(lines);
    for (const Folder& f : table.folders()) {
      outcome.boxes.push_back(f.box_file_name);
      outcome.titles.push_back(f.title);
    }
  } catch (const Failure& failure) {
    outcome.error = failure.number();
  }
  return outcome;
}

std::string box(const std::string& title_line) { return "[Box]\r\n" + title_line + "\r\n[Mails]\r\n"; }

TEST(FolderTable, ProfileAndTitlesAsAlMailWritesThem) {
  const std::string untitled = sjis("名称未設定");
  struct Case {
    const char* what;
    Files files;
    Outcome expected;
  };
  const Case cases[] = {
      {"no UserBox line: the inbox alone",
       {{"almail.prf", "[Main]\r\nName=x\r\n"}, {"default.box", box("Title=Inbox")}},
       {0, {"default.box"}, {"Inbox"}}},
      {"folders in the order of their lines",
       {{"almail.prf", "UserBox1=b.box\r\nOther=x\r\nUserBox2=a.box\r\n"},
        {"default.box", box("Title=In")},
        {"a.box", box("Title=A")},
        {"b.box", box("Title=B")}},
       {0, {"default.box", "b.box", "a.box"}, {"In", "B", "A"}}},
      {"any line starting UserBox counts; lower case does not",
       {{"almail.prf", "UserBoxes=b.box\r\nuserbox1=a.box\r\n"}, {"default.box", box("Title=")}, {"b.box", box("Title=B")}},
       {0, {"default.box", "b.box"}, {"", "B"}}},
      {"the text after the first = of a title",
       {{"almail.prf", ""}, {"default.box", box("Title=a=b")}},
       {0, {"default.box"}, {"a=b"}}},
      {"a second line not starting Title= is untitled",
       {{"almail.prf", ""}, {"default.box", box(" Title=x")}},
       {0, {"default.box"}, {untitled}}},
      {"title= in lower case is untitled",
       {{"almail.prf", ""}, {"default.box", box("title=x")}},
       {0, {"default.box"}, {untitled}}},
      {"a title on the first line is not read",
       {{"almail.prf", ""}, {"default.box", "Title=x\r\nName=y\r\n"}},
       {0, {"default.box"}, {untitled}}},
      {"no profile", {{"default.box", box("Title=In")}}, {63, {}, {}}},
      {"no inbox", {{"almail.prf", ""}}, {63, {}, {}}},
      {"a named box file missing",
       {{"almail.prf", "UserBox1=gone.box\r\n"}, {"default.box", box("Title=In")}},
       {63, {}, {}}},
      {"a UserBox line without =: the whole line names a file that is not there",
       {{"almail.prf", "UserBox1\r\n"}, {"default.box", box("Title=In")}},
       {63, {}, {}}},
      {"a box file of one line", {{"almail.prf", ""}, {"default.box", "[Box]\r\n"}}, {54, {}, {}}},
      {"a box file name with a directory part",
       {{"almail.prf", "UserBox1=..\\x.box\r\n"}, {"default.box", box("Title=In")}},
       {55, {}, {}}},
  };
  for (const Case& c : cases) {
    Outcome got = catalogue_of(c.files);
    EXPECT_EQ(got.error, c.expected.error) << c.what;
    EXPECT_EQ(got.boxes, c.expected.boxes) << c.what;
    EXPECT_EQ(got.titles, c.expected.titles) << c.what;
  }
}

TEST(FolderTable, FiftyFoldersFitAndAFiftyFirstDoesNot) {
  for (int n : {50, 51}) {
    std::string profile;
    for (int i = 0; i < n; ++i) profile += "UserBox=a.box\r\n";
    Outcome got = catalogue_of({{"almail.prf", profile}, {"default.box", box("Title=In")}, {"a.box", box("Title=A")}});
    EXPECT_EQ(got.error, n == 50 ? 0 : 9) << n;
    EXPECT_EQ(got.boxes.size(), n == 50 ? 51u : 0u) << n;
  }
}

TEST(FolderTable, AFailingReadOfTheProfileIsReported) {
  MemoryFileSystem fs;
  fs.write("mailbox/almail.prf", "UserBox1=a.box\r\n");
  fs.write("mailbox/default.box", box("Title=In"));
  fs.write("mailbox/a.box", box("Title=A"));
  fs.fail_every(testing::Call::read, 53);
  LineFiles lines(fs);
  EXPECT_EQ(testing::error_of([&] { build_folder_table(lines); }), 53);
}


using testing::MemoryFileSystem;

TEST(FolderTable, AFailureIsPlacedInTheFileWhereItsCauseStands) {
  const std::string profile = ".\\mailbox\\almail.prf";
  std::string fifty_one;
  for (int i = 1; i <= 51; ++i) fifty_one += "UserBox" + std::to_string(i) + "=a.box\r\n";
  struct Case {
    const char* what;
    std::string profile;
    std::string a_box;
    int error;
    std::string file;
    unsigned line;
  };
  const Case cases[] = {
      {"a 51st folder", "[AL-Mail]\r\nVersion=1\r\n" + fifty_one, "x\r\nTitle=a\r\n", 9, profile, 53},
      {"a box name with a directory part", "[AL-Mail]\r\nUserBox1=a.box\r\nUserBox2=..\\b.box\r\n", "x\r\nTitle=a\r\n",
       55, profile, 3},
      {"a box file of one line", "UserBox1=a.box\r\n", "[Box]\r\n", 54, ".\\mailbox\\a.box", 2},
      {"a box file named in another case", "UserBox1=A.box\r\n", "x\r\nTitle=a\r\n", 63, ".\\mailbox\\A.box", 0},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    fs.write("mailbox/almail.prf", c.profile);
    fs.write("mailbox/default.box", "[Box]\r\nTitle=Inbox\r\n[Mails]\r\n");
    fs.write("mailbox/a.box", c.a_box);
    LineFiles files(fs);
    try {
      build_folder_table(files);
      ADD_FAILURE() << c.what << ": no failure";
    } catch (const Failure& f) {
      EXPECT_EQ(f.number(), c.error) << c.what;
      EXPECT_EQ(f.file(), c.file) << c.what;
      EXPECT_EQ(f.line(), c.line) << c.what;
    }
  }
}

}  // namespace
}  // namespace mail2ren
