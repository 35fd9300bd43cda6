// One writer per card file, on the in-memory file system whose clock moves
// on at once: a second writer waits about two seconds for the first to let
// go, and is refused having written nothing; every write goes to the end.

#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "support/memory_file_system.h"
#include "text/failure.h"

namespace mail2ren {
namespace {

using testing::Call;
using testing::MemoryFileSystem;

TEST(OneWriter, ASecondWriterWaitsAboutTwoSecondsThenIsRefusedHavingWrittenNothing) {
  MemoryFileSystem fs;
  fs.write("cards.ren", "old\r\n");
  std::unique_ptr<File> first = fs.open_for_appending("cards.ren");
  first->write_all("first\r\n");
  try {
    fs.open_for_appending("cards.ren");
    ADD_FAILURE() << "a second writer";
  } catch (const Failure& f) {
    EXPECT_EQ(f.number(), error::access_denied);
    EXPECT_EQ(f.detail(), another_writer_detail("cards.ren"));
  }
  EXPECT_GE(fs.waited(), std::chrono::milliseconds(2000));
  EXPECT_LT(fs.waited(), std::chrono::milliseconds(3000));
  first->write_all("more\r\n");
  EXPECT_EQ(fs.read("cards.ren"), "old\r\nfirst\r\nmore\r\n");
}

TEST(OneWriter, ASecondWriterGoesOnOnceTheFirstLetsGoAndAppendsAfterIt) {
  MemoryFileSystem fs;
  std::unique_ptr<File> first = fs.open_for_appending("cards.ren");
  first->write_all("first\r\n");
  int looks = 0;
  fs.before_call = [&](Call kind, const SjisString&) {
    if (kind == Call::try_lock && ++looks == 5 && first) {
      first->write_all("last\r\n");
      first.reset();
    }
  };
  std::unique_ptr<File> second = fs.open_for_appending("cards.ren");
  second->write_all("second\r\n");
  EXPECT_EQ(fs.read("cards.ren"), "first\r\nlast\r\nsecond\r\n");
}

TEST(OneWriter, ALockOnAFileRenamedAwayMeanwhileIsNoLockOfTheName) {
  // The first writer's file is put aside while the second opens it: the
  // second writes the file that now bears the name, never the one aside.
  MemoryFileSystem fs;
  fs.write("cards.ren", "aside\r\n");
  bool renamed = false;
  fs.before_call = [&](Call kind, const SjisString&) {
    if (kind == Call::try_lock && !renamed) {
      renamed = true;
      fs.rename_without_replacing("cards.ren", "cards.1.ren");
      fs.write("cards.ren", "new\r\n");
    }
  };
  std::unique_ptr<File> writer = fs.open_for_appending("cards.ren");
  writer->write_all("cards\r\n");
  EXPECT_EQ(fs.read("cards.1.ren"), "aside\r\n");
  EXPECT_EQ(fs.read("cards.ren"), "new\r\ncards\r\n");
}

TEST(OneWriter, AFinalEndOfFileMarkGivesWayToTheFirstWriteAndStaysWithoutOne) {
  MemoryFileSystem fs;
  fs.write("a.ren", "old\r\n\x1A");
  fs.write("b.ren", "old\r\n\x1A");
  std::unique_ptr<File> a = fs.open_for_appending("a.ren");
  EXPECT_EQ(a->position(), 5u);
  a->write_all("new\r\n");
  a->write_all("more\r\n");
  fs.open_for_appending("b.ren")->close();
  EXPECT_EQ(fs.read("a.ren"), "old\r\nnew\r\nmore\r\n");
  EXPECT_EQ(fs.read("b.ren"), "old\r\n\x1A");
}

TEST(ReadBack, OnlyTheVeryBytesWrittenWhereTheyWentPass) {
  struct Case {
    std::string what;
    void (*after)(MemoryFileSystem&, File&);
    bool holds;
  };
  const Case cases[] = {
      {"as written", [](MemoryFileSystem&, File&) {}, true},
      {"appended to after them", [](MemoryFileSystem& fs, File&) { fs.append("c.ren", "later\r\n"); }, true},
      {"shortened", [](MemoryFileSystem& fs, File&) { fs.rewrite("c.ren", "old\r\ncard"); }, false},
      {"a byte changed", [](MemoryFileSystem& fs, File&) { fs.rewrite("c.ren", "old\r\ncard 2\r\n"); }, false},
      {"the old part changed, so the cards moved", [](MemoryFileSystem& fs, File&) { fs.rewrite("c.ren", "ol\r\ncard 1\r\n"); }, false},
      {"gone", [](MemoryFileSystem& fs, File&) { fs.remove("c.ren"); }, false},
      {"cut back by the writer", [](MemoryFileSystem&, File& f) { f.truncate(4); }, false},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    fs.write("c.ren", "old\r\n");
    std::unique_ptr<File> cards = fs.open_for_appending("c.ren");
    cards->write_all("card");
    cards->write_all(" 1\r\n");
    c.after(fs, *cards);
    const WrittenBytes written = cards->written();
    if (c.holds) {
      EXPECT_NO_THROW(fs.read_back("c.ren", written)) << c.what;
    } else {
      try {
        fs.read_back("c.ren", written);
        ADD_FAILURE() << c.what << " passed";
      } catch (const Failure& f) {
        EXPECT_EQ(f.number(), error::access_denied) << c.what;
        EXPECT_EQ(f.detail(), cards_not_kept_detail("c.ren")) << c.what;
      }
    }
  }
}

// The digest of what was written takes its bytes in words: it is the same
// however the writes cut them, and it still tells a changed byte wherever
// it stands, in a whole word or in the last few bytes.
TEST(ReadBack, TheBytesPassHoweverTheWritesCutThem) {
  std::string cards;
  for (int card = 0; card < 5; ++card) cards += "#S\r\ntitle line " + std::to_string(card) + "\r\n#E\r\n\r\n";
  for (std::size_t piece : {1, 2, 3, 5, 7, 8, 9, 31, 32, 33, 64, 200}) {
    for (std::size_t changed : {std::size_t{0}, std::size_t{9}, std::size_t{40}, cards.size() - 3, cards.size() - 1}) {
      MemoryFileSystem fs;
      fs.write("c.ren", "old");
      std::unique_ptr<File> file = fs.open_for_appending("c.ren");
      for (std::size_t at = 0; at < cards.size(); at += piece) file->write_all(std::string_view(cards).substr(at, piece));
      const WrittenBytes written = file->written();
      EXPECT_NO_THROW(fs.read_back("c.ren", written)) << "pieces of " << piece;
      std::string other = "old" + cards;
      other[3 + changed] ^= 1;
      fs.rewrite("c.ren", other);
      EXPECT_THROW(fs.read_back("c.ren", written), Failure) << "pieces of " << piece << ", byte " << changed;
    }
  }
}

// The setting that asks for fewer (or more) deletions at once is taken only
// when it is plainly a count; anything else leaves the usual number.
TEST(CallsAtOnce, ASettingCountsOnlyAsAWholeNumberFromOneToSixtyFour) {
  const struct {
    const char* setting;
    unsigned expected;
  } cases[] = {{nullptr, 8}, {"", 8}, {"1", 1}, {"4", 4}, {"16", 16}, {"64", 64}, {"0", 8}, {"65", 8},
               {"100", 8}, {"-1", 8}, {"4x", 8}, {" 4", 8}, {"x", 8}};
  for (const auto& c : cases)
    EXPECT_EQ(calls_at_once_as_set(c.setting, 8), c.expected) << (c.setting ? c.setting : "(unset)");
}

}  // namespace
}  // namespace mail2ren
