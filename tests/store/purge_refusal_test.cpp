#include "store/purge_refusal.h"

#include <gtest/gtest.h>

#include "support/sjis.h"
#include "text/failure.h"

namespace mail2ren {
namespace {

using testing::sjis;

TEST(PurgeRefusal, NamesTheFileAndGivesEachReasonItsOwnWords) {
  const PurgeRefusal reasons[] = {PurgeRefusal::purged_elsewhere, PurgeRefusal::more_than_one_link,
                                  PurgeRefusal::owner_not_kept, PurgeRefusal::box_file_rewritten,
                                  PurgeRefusal::cannot_lock, PurgeRefusal::journal_unreadable,
                                  PurgeRefusal::box_file_held_open};
  for (PurgeRefusal a : reasons) {
    EXPECT_EQ(refusal_detail(".\\mailbox\\x", a).rfind(".\\mailbox\\x: ", 0), 0u);
    EXPECT_NE(refusal_detail("x", a), not_a_regular_file_detail("x"));
    for (PurgeRefusal b : reasons) {
      if (a != b) {
        EXPECT_NE(refusal_detail("x", a), refusal_detail("x", b));
      }
    }
  }
  EXPECT_EQ(refusal_detail("f", PurgeRefusal::purged_elsewhere),
            "f: " + sjis("ほかの mail2ren がこのフォルダのメールを削除しています"));
}

}  // namespace
}  // namespace mail2ren
