#include "text/failure.h"

#include <gtest/gtest.h>

#include "support/sjis.h"

namespace mail2ren {
namespace {

using testing::sjis;

TEST(ErrorMessage, EveryNumberTheSystemRaisesHasItsOwnText) {
  const int numbers[] = {5, 6, 7, 9, 27, 50, 52, 53, 54, 55, 61, 63, 64, 65, 66, 71, 72, 73, 75};
  for (int n : numbers) {
    EXPECT_FALSE(error_message(n).empty()) << n;
    for (int m : numbers) {
      if (m != n) {
        EXPECT_NE(error_message(n), error_message(m)) << n << " " << m;
      }
    }
  }
  EXPECT_EQ(error_message(63), sjis("ファイルが見つかりません"));
  EXPECT_EQ(error_message(1234), "");
}

TEST(Failure, CarriesItsNumberDetailAndPlace) {
  try {
    raise_failure(error::file_not_found, ".\\mailbox\\a.wml");
    FAIL();
  } catch (const Failure& f) {
    EXPECT_EQ(f.number(), 63);
    EXPECT_EQ(f.detail(), ".\\mailbox\\a.wml");
    EXPECT_GT(f.line(), 0u);
  }
}

TEST(Refusal, NamesTheFileAndGivesEachReasonItsOwnWords) {
  const Refusal reasons[] = {Refusal::not_a_regular_file, Refusal::purged_elsewhere, Refusal::more_than_one_link,
                             Refusal::owner_not_kept,     Refusal::box_file_rewritten, Refusal::cannot_lock};
  for (Refusal a : reasons) {
    EXPECT_EQ(refusal_detail(".\\mailbox\\x", a).rfind(".\\mailbox\\x: ", 0), 0u);
    for (Refusal b : reasons) {
      if (a != b) {
        EXPECT_NE(refusal_detail("x", a), refusal_detail("x", b));
      }
    }
  }
  EXPECT_EQ(refusal_detail("f", Refusal::not_a_regular_file), "f: " + sjis("通常のファイルではありません"));
  EXPECT_EQ(refusal_detail("f", Refusal::purged_elsewhere),
            "f: " + sjis("ほかの mail2ren がこのフォルダのメールを削除しています"));
}

}  // namespace
}  // namespace mail2ren
