#include "driver/main_loop.h"

#include <gtest/gtest.h>

#include "driver/dialogue_support.h"
#include "store/catalogue.h"
#include "support/sjis.h"

namespace mail2ren {
namespace {

using namespace mail2ren::testing;

const std::string place_me = sjis(" AL-Mail のmailbox の上のフォルダー（ディレクトリ）に\n");

TEST(DialogueStart, EveryStartUpFailureTakesTheCataloguePath) {
  struct Case {
    const char* what;
    std::function<void(MemoryFileSystem&)> spoil;
  };
  const Case cases[] = {
      {"no mailbox at all", [](MemoryFileSystem& fs) { fs = MemoryFileSystem(); }},
      {"no profile", [](MemoryFileSystem& fs) { fs.remove(".\\mailbox\\almail.prf"); }},
      {"a named box file missing", [](MemoryFileSystem& fs) { fs.remove(".\\mailbox\\work.box"); }},
      {"a box file of one line", [](MemoryFileSystem& fs) { fs.write("mailbox/work.box", "[Box]\r\n"); }},
      {"reading refused", [](MemoryFileSystem& fs) { fs.fail_every(Call::read, 53); }},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    write_small_store(fs);
    c.spoil(fs);
    DialogueRun run = run_dialogue(fs, "x");
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_TRUE(contains(run.output, place_me)) << c.what;
    EXPECT_FALSE(contains(run.output, sjis("どのフォルダ"))) << c.what;
  }
}

TEST(DialogueStart, TheFirstPassStillTakesTheCataloguePathUntilATargetIsOpened) {
  // The chosen box file fails to open right after the folder table was
  // built: in the first pass that is the catalogue's failure path too.
  int table_calls = 0;
  {
    MemoryFileSystem probe;
    write_small_store(probe);
    LineFiles files(probe);
    build_folder_table(files);
    table_calls = probe.calls();
  }
  MemoryFileSystem fs;
  write_small_store(fs);
  fs.fail_call(table_calls + 1, 63);
  DialogueRun run = run_dialogue(fs, "1\nx");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(contains(run.output, place_me));
  EXPECT_FALSE(contains(run.output, sjis("ファイル名は? ")));
}

TEST(DialogueEnd, NinetyNineAndEEndTheSystemNormally) {
  struct Case {
    std::string input;
    int status;
  };
  const Case cases[] = {
      {"99\n", 0},
      {"1\nout\ne", 0},
      {"1\nout\nE", 0},
      {"1\nout\nn99\n", 0},
      {"1\nout\n", 1},  // input ends at the purge question
      {"", 1},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    write_small_store(fs);
    EXPECT_EQ(run_dialogue(fs, c.input).status, c.status) << c.input;
  }
}

TEST(DialogueReport, TheMessageLineNamesTheFileThatFailed) {
  MemoryFileSystem fs;
  write_small_store(fs);
  fs.remove(".\\mailbox\\m2.wml");
  DialogueRun run = run_dialogue(fs, "1\nout\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(contains(run.output, sjis("]:エラー[63]\nファイルが見つかりません: .\\mailbox\\m2.wml\n")))
      << run.output;
  // The first mail's record is whole in the card file.
  const std::string cards = fs.read("out.ren").value_or("");
  EXPECT_TRUE(cards.ends_with("#E\r\n\r\n")) << cards;
}

TEST(DialoguePass, AFolderWithoutMailStillCreatesTheTargetAndAsksNothing) {
  MemoryFileSystem fs;
  write_small_store(fs);
  DialogueRun run = run_dialogue(fs, "0\nout\n1\n\nn99\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(contains(run.output, sjis("メールはありませんでした\n")));
  // The empty inbox asked no purge question; the work folder did, once.
  const std::string question = sjis("のフォルダのメールを削除しますか(y/n/e)? ");
  EXPECT_EQ(run.output.find(question), run.output.rfind(question));
  EXPECT_TRUE(fs.read("out.ren").value_or("").starts_with("#S\r\n"));
}

TEST(FolderMenu, FullWidthDigitsReadAsTheDigitsTheyShow) {
  struct Case {
    std::string typed;  // UTF-8
    bool work_chosen;
  };
  // An input method left on types full-width digits; anything else still
  // asks again.
  const Case cases[] = {
      {"１", true}, {"０１", true}, {" １ ", true}, {"1", true}, {"１.", true},
      {"Ｘ", false}, {"ー１", false}, {"１０", false},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    write_small_store(fs);
    DialogueRun run = run_dialogue(fs, sjis(c.typed) + "\n\nn99\n");
    EXPECT_EQ(contains(run.output, "<Work>"), c.work_chosen) << c.typed;
    EXPECT_EQ(fs.has("tomoko.ren"), c.work_chosen) << c.typed;
  }
}

}  // namespace
}  // namespace mail2ren
