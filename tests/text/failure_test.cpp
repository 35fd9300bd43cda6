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
    // Nothing says where it happened until a file it passes through does.
    EXPECT_EQ(f.file(), "");
    EXPECT_EQ(f.line(), 0u);
  }

  Failure bare(error::illegal_argument, "");
  bare.locate("a.box", 0);  // a file that failed to open, before its lines
  EXPECT_EQ(bare.file(), "a.box");
  bare.locate("b.box", 5);  // a line of the file at hand tells more
  bare.locate("c.wml", 9);  // the nearest place stays
  EXPECT_EQ(bare.file(), "b.box");
  EXPECT_EQ(bare.line(), 5u);
  EXPECT_EQ(bare.detail(), "a.box");  // the first file named stays in the message

  Failure named(error::read_past_end, "m.wml");
  named.locate("m.wml", 3);
  EXPECT_EQ(named.detail(), "m.wml");
  EXPECT_EQ(named.line(), 3u);

  try {
    raise_failure_at(error::read_past_end, "x.wml", 7);
  } catch (const Failure& f) {
    EXPECT_EQ(f.number(), 54);
    EXPECT_EQ(f.detail(), "x.wml");
    EXPECT_EQ(f.file(), "x.wml");
    EXPECT_EQ(f.line(), 7u);
  }
}

TEST(Failure, ANameThatIsNoRegularFileIsNamedWithTheReason) {
  EXPECT_EQ(not_a_regular_file_detail("f"), "f: " + sjis("通常のファイルではありません"));
}

}  // namespace
}  // namespace mail2ren
