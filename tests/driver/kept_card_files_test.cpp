// A card file is never replaced: an existing one of the name to be created
// is kept under the first free numbered name, and a creation that fails for
// its own reason reports that reason.

#include <gtest/gtest.h>

#include <string>

#include "driver/main_loop.h"
#include "driver/card_file.h"
#include "support/memory_file_system.h"
#include "support/scripted_terminal.h"
#include "support/sjis.h"

namespace mail2ren {
namespace {

using testing::MemoryFileSystem;
using testing::ScriptedTerminal;
using testing::sjis;

/// Folder 1 lists mail a, folder 2 mail b.
void lay_out(MemoryFileSystem& fs) {
  fs.write("mailbox/almail.prf", "UserBox=one.box\r\nUserBox=two.box\r\n");
  fs.write("mailbox/default.box", "[Box]\r\nTitle=Default\r\n[Mails]\r\n");
  fs.write("mailbox/one.box", "[Box]\r\nTitle=one\r\n[Mails]\r\na=R\r\n");
  fs.write("mailbox/two.box", "[Box]\r\nTitle=two\r\n[Mails]\r\nb=R\r\n");
  fs.write("mailbox/a.wml", "Subject: from folder one\r\n\r\nbody\r\n");
  fs.write("mailbox/b.wml", "Subject: from folder two\r\n\r\nbody\r\n");
}

int run(MemoryFileSystem& fs, const std::string& input, std::string* out = nullptr) {
  ScriptedTerminal terminal(input);
  int status = main_loop(terminal, fs);
  if (out) *out = terminal.output();
  return status;
}

bool holds(const MemoryFileSystem& fs, const std::string& name, const std::string& text) {
  std::optional<std::string> bytes = fs.read(name);
  return bytes && bytes->find(text) != std::string::npos;
}

TEST(KeptCardFiles, TheFirstFreeNumberGoesBeforeTheExtension) {
  EXPECT_EQ(kept_card_file_name(".\\tomoko.ren", 1), ".\\tomoko.1.ren");
  EXPECT_EQ(kept_card_file_name(".\\tomoko.ren", 12), ".\\tomoko.12.ren");
  EXPECT_EQ(kept_card_file_name("..\\x.y.ren", 2), "..\\x.y.2.ren");
  EXPECT_EQ(kept_card_file_name("c:\\tmp\\out", 1), "c:\\tmp\\out.1");
  EXPECT_EQ(kept_card_file_name(".ren", 3), ".3.ren");
}

TEST(KeptCardFiles, EnterInANewSessionKeepsYesterdaysFile) {
  MemoryFileSystem fs;
  lay_out(fs);
  fs.write("tomoko.ren", "yesterday's cards\r\n");
  EXPECT_EQ(run(fs, "1\n\ny99\n"), 0);
  EXPECT_EQ(fs.read("tomoko.1.ren"), "yesterday's cards\r\n");
  EXPECT_TRUE(holds(fs, "tomoko.ren", "from folder one"));
  EXPECT_FALSE(holds(fs, "tomoko.ren", "yesterday"));
  // And the session after that finds the first name taken.
  fs.write("mailbox/one.box", "[Box]\r\nTitle=one\r\n[Mails]\r\nb=R\r\n");
  EXPECT_EQ(run(fs, "1\n\nn99\n"), 0);
  EXPECT_EQ(fs.read("tomoko.1.ren"), "yesterday's cards\r\n");
  EXPECT_TRUE(holds(fs, "tomoko.2.ren", "from folder one"));
  EXPECT_TRUE(holds(fs, "tomoko.ren", "from folder two"));
}

TEST(KeptCardFiles, ANameTypedAgainInALaterPassKeepsTheEarlierPassesCards) {
  MemoryFileSystem fs;
  lay_out(fs);
  std::string out;
  EXPECT_EQ(run(fs, "1\nout\ny2\nout\ny99\n", &out), 0);
  EXPECT_TRUE(holds(fs, "out.1.ren", "from folder one"));
  EXPECT_FALSE(holds(fs, "out.1.ren", "from folder two"));
  EXPECT_TRUE(holds(fs, "out.ren", "from folder two"));
  EXPECT_FALSE(holds(fs, "out.ren", "from folder one"));
  // The dialogue tells it once, right after the answer.
  const std::size_t told = out.find(sjis("{c7}以前の out.ren は out.1.ren として残しました\n"));
  ASSERT_NE(told, std::string::npos) << out;
  EXPECT_GT(told, out.rfind(sjis("ファイル名は? ")));
  EXPECT_EQ(out.find("out.1"), out.rfind("out.1"));
}

TEST(KeptCardFiles, EnterAloneStillAppendsToTheLastName) {
  MemoryFileSystem fs;
  lay_out(fs);
  EXPECT_EQ(run(fs, "1\nout\nn2\n\nn99\n"), 0);
  EXPECT_TRUE(holds(fs, "out.ren", "from folder one"));
  EXPECT_TRUE(holds(fs, "out.ren", "from folder two"));
  EXPECT_FALSE(fs.has("out.1.ren"));
}

TEST(KeptCardFiles, ACreationThatFailsReportsItsOwnErrorAndTouchesNothing) {
  struct Case {
    std::string what;
    bool file_in_the_way;
  };
  for (const Case& c : {Case{"no file of that name", false}, Case{"a file that cannot be kept", true}}) {
    MemoryFileSystem fs;
    lay_out(fs);
    if (c.file_in_the_way) fs.write("tomoko.ren", "yesterday's cards\r\n");
    fs.refuse_new_files_in("");  // the working directory, which the user may not write
    std::string out;
    EXPECT_EQ(run(fs, "1\n\nx", &out), 1) << c.what;
    EXPECT_NE(out.find(sjis("エラー[75]")), std::string::npos) << c.what << "\n" << out;
    EXPECT_EQ(fs.read("tomoko.ren"), c.file_in_the_way ? std::optional<std::string>("yesterday's cards\r\n")
                                                        : std::nullopt)
        << c.what;
    EXPECT_TRUE(fs.has("mailbox/a.wml")) << c.what;
  }
}

}  // namespace
}  // namespace mail2ren
