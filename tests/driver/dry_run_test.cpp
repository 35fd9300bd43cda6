// A dry run: its card files take every byte and keep none, and its purge
// forecast counts the converted mails a purge would delete and those it
// would keep because their files changed or went.

#include "driver/dry_run.h"

#include <gtest/gtest.h>

#include "support/memory_file_system.h"

namespace mail2ren {
namespace {

using testing::MemoryFileSystem;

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

}  // namespace
}  // namespace mail2ren
