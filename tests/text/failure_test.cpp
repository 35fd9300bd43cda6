#include "text/failure.h"

#include <gtest/gtest.h>

#include "support/sjis.h"

namespace mail2ren {
namespace {

using testing::sjis;

TEST(ErrorMessage, EveryNumberTheSystemRaisesHasItsOwnText) {
  ASSERT_GT(std::size(error_kinds), 0u);
  for (const ErrorKind& kind : error_kinds) {
    EXPECT_FALSE(kind.message.empty()) << kind.number;
    EXPECT_EQ(error_message(kind.number), kind.message) << kind.number;
    ASSERT_NE(find_error(kind.number), nullptr) << kind.number;
    EXPECT_EQ(find_error(kind.number)->name, kind.name) << kind.number;
    for (const ErrorKind& other : error_kinds) {
      if (other.number != kind.number) {
        EXPECT_NE(kind.message, other.message) << kind.number << " " << other.number;
        EXPECT_NE(kind.name, other.name) << kind.number << " " << other.number;
      }
    }
  }
  EXPECT_EQ(error_message(error::file_not_found), sjis("ファイルが見つかりません"));
  EXPECT_EQ(find_error(63)->name, "file_not_found");
  EXPECT_EQ(find_error(error::illegal_argument)->number, 5);
  for (int unknown : {0, 1, 4, 8, 51, 76, 1234, -5}) {
    EXPECT_EQ(find_error(unknown), nullptr) << unknown;
    EXPECT_EQ(error_message(unknown), "") << unknown;
  }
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

}  // namespace
}  // namespace mail2ren
