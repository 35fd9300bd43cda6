#include "driver/purge_notes.h"

#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "support/memory_file_system.h"
#include "support/sjis.h"

namespace mail2ren {
namespace {

using testing::MemoryFileSystem;
using testing::sjis;

TEST(PurgeNotes, AStoppedPurgeIsToldInEitherLanguage) {
  PurgeStopped stop;
  stop.folder_title = sjis("受信箱");
  stop.files_left = 7;
  EXPECT_EQ(purge_stopped_line(stop, Language::japanese),
            sjis("受信箱のフォルダの削除を中断しました。残りのメールファイル 7 個は、このフォルダの次の削除で削除されます"));
  EXPECT_EQ(purge_stopped_line(stop, Language::english),
            sjis("the purge of the folder 受信箱 stopped; its next purge deletes the 7 message files left"));
}

TEST(PurgeNotes, AJournalIsToldAsFinishableOrUnreadableAndNoJournalNotAtAll) {
  struct Case {
    const char* journal;  // nullptr: none
    Language language;
    const char* note;     // nullptr: none
  };
  const Case cases[] = {
      {nullptr, Language::english, nullptr},
      {"mail2ren purge journal 1\r\nend\r\n", Language::english,
       ": a stopped purge is left; the folder's next purge finishes it"},
      {"what is this", Language::english,
       ": the record of a stopped purge cannot be read"},
      {"mail2ren purge journal 1\r\nend\r\n", Language::japanese,
       ": 中断した削除が残っています。このフォルダの次の削除で終わります"},
      {"what is this", Language::japanese, ": 中断した削除の記録を読めません"},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    fs.write("mailbox/inbox.box", "inbox\r\ninbox\r\n[Mails]\r\n");
    if (c.journal != nullptr) fs.write("mailbox/inbox.box.mail2ren-journal", c.journal);
    LineFiles files(fs);
    const std::optional<SjisString> note = stopped_purge_note(files, Folder{"inbox.box", "inbox"}, c.language);
    ASSERT_EQ(note.has_value(), c.note != nullptr) << (c.journal ? c.journal : "none");
    if (note) {
      // The journal's name as the platform shows it.
      EXPECT_EQ(*note, shown_file_name(".\\mailbox\\inbox.box.mail2ren-journal") + sjis(c.note));
    }
  }
}

}  // namespace
}  // namespace mail2ren
