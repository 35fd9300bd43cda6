// A dry run: its card files take every byte and keep none, and its purge
// forecast counts the converted mails a purge would delete and those it
// would keep because their files changed or went.

#include "driver/dry_run.h"

#include <gtest/gtest.h>

#include "support/memory_file_system.h"
#include "support/purge_fixture.h"

namespace mail2ren {
namespace {

using testing::inbox_head;
using testing::MemoryFileSystem;
using testing::PurgeMailbox;

TEST(DryRun, CardFilesTakeEveryByteAndKeepNone) {
  DiscardingFileSystem nowhere;
  LineFiles files(nowhere);
  // A name that a real file has is free too: nothing is kept aside.
  LineWriter writer = files.open_for_writing("tomoko.ren");
  writer.write_text_line({"#S"});
  writer.close();
  LineWriter appended = files.open_for_appending("tomoko.ren");
  appended.write_text_line({"#E"});
  appended.close();
  EXPECT_FALSE(files.file_exists("tomoko.ren"));
}

TEST(DryRun, TheForecastKeepsMailsWhoseFilesChangedOrWent) {
  MemoryFileSystem fs;
  fs.write("mailbox/inbox.box", "[Box]\r\nTitle=inbox\r\n[Mails]\r\na=R\r\nb=R\r\nc=R\r\nnew=R\r\nbad\r\n");
  for (const char* m : {"a", "b", "c", "new"}) fs.write(std::string("mailbox/") + m + ".wml", "Subject: x\r\n\r\n");
  ConvertedMails converted;
  for (const char* m : {"a", "b", "c"})
    converted.add(m, fs.identity_of(std::string("mailbox/") + m + ".wml"));
  converted.seal();
  // b rewritten since its conversion, c gone; "new" was never converted.
  fs.write("mailbox/b.wml", "Subject: rewritten\r\n\r\nmore\r\n");
  fs.remove("mailbox/c.wml");
  LineFiles files(fs);
  const PurgeForecast forecast = forecast_purge(files, Folder{"inbox.box", "inbox"}, converted);
  EXPECT_EQ(forecast.deleted, 1);
  EXPECT_EQ(forecast.changed, 2);
}

// The forecast is the purge's own plan: whatever the box file holds, it
// deletes in the dry run what the purge then deletes.
TEST(DryRun, TheForecastDeletesWhatThePurgeDeletes) {
  struct Case {
    const char* what;
    std::string entries;  // the lines after the mail list
    int deleted;
    int changed;
    std::vector<std::string> converted = {"a", "b", "c", "changed"};
  };
  const Case cases[] = {
      {"every file as converted", "a=R\r\nb=R\r\nc=R\r\n", 3, 0},
      {"a lone LF: the line may hold two entries", "a=R\nb=R\r\nc=R\r\n", 1, 0},
      {"the last line without its line end", "a=R\r\nb=R\r\nc=R", 2, 0},
      // The conversion converts a mail once for each entry.
      {"a mail listed twice", "a=R\r\na=R\r\nb=R\r\nchanged=R\r\nchanged=R\r\n", 2, 1,
       {"a", "a", "b", "c", "changed", "changed"}},
      {"a mail listed a second time since the conversion", "a=R\r\na=R\r\nb=R\r\n", 1, 0}, 
      {"NUL bytes in a line", std::string("a=R\r\nb\0=R\r\n", 12) + "c=R\r\n", 3, 0},
      {"an entry that is none and one never converted", "bad\r\nnew=R\r\nc=R\r\n", 1, 0},
      {"a file changed since", "a=R\r\nchanged=R\r\nc=R\r\n", 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PurgeMailbox m;
    m.box(inbox_head + c.entries);
    m.mails({"a", "b", "c", "new", "changed"});
    m.convert(c.converted);
    m.fs.write("mailbox/changed.wml", "Subject: rewritten\r\n\r\nmore\r\n");
    const PurgeForecast forecast = forecast_purge(m.files, m.folder, m.converted);
    EXPECT_EQ(forecast.deleted, c.deleted);
    EXPECT_EQ(forecast.changed, c.changed);
    EXPECT_EQ(static_cast<int>(m.purge().deleted), forecast.deleted);
  }
}

}  // namespace
}  // namespace mail2ren
