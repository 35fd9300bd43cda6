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

}  // namespace
}  // namespace mail2ren
