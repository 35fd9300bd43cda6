#include "conversion/subject_normaliser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/random_text.h"
#include "support/sjis.h"

namespace mail2ren {
namespace {

using testing::sjis;

struct SubjectCase {
  std::string subject;
  std::string folder;
  std::string keyword;
};

void expect_keywords(const std::vector<SubjectCase>& cases) {
  for (const SubjectCase& c : cases) {
    EXPECT_EQ(normalise_subject(c.subject, c.folder), c.keyword)
        << "subject [" << c.subject << "] in folder [" << c.folder << "]";
  }
}

std::string repeat(std::string_view part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

TEST(SubjectNormaliserTest, ReplyPrefixesGoHoweverRepeatedAndMarked) {
  expect_keywords({
      {"Re: Re: hello", "inbox", "hello  "},
      {"RE:hello", "inbox", "hello  "},
      {"rE: hello", "inbox", "hello  "},
      {"Re[2]: hello", "inbox", "hello  "},
      {"Re^2: hello", "inbox", "hello  "},
      {"Re*3: hello", "inbox", "hello  "},
      {"re:   hello", "inbox", "hello  "},
      {"Re[ML] note: hello", "inbox", "hello  "},
      {"Re: Re[3]: RE^2: re*1: hello", "inbox", "hello  "},
      {sjis("Re:　 　hello"), "inbox", "hello  "},
      {"Re:", "inbox", "  "},
      {"Re: Re:  ", "inbox", "  "},
  });
}

TEST(SubjectNormaliserTest, LookalikePrefixesStay) {
  expect_keywords({
      // First colon at byte 7, and "p" is no reply mark.
      {"Report: x", "inbox", "report: x  "},
      {"Re(2): hello", "inbox", "re(2): hello  "},
      {"Re hello", "inbox", "re hello  "},
      {"Re", "inbox", "re  "},
      {"Re*", "inbox", "re*  "},
      {" Re: hello", "inbox", " re: hello  "},
      {"Fwd: Re: hello", "inbox", "fwd: re: hello  "},
      // Only single-byte prefixes are recognised; the folding comes after.
      {sjis("ＲＥ：hello"), "inbox", "re:hello  "},
      {sjis("Ｒe: hello"), "inbox", "re: hello  "},
  });
}

TEST(SubjectNormaliserTest, ListTagGoesOnlyInTheThreeTagFolders) {
  expect_keywords({
      {"[fpr:123] Re: hello", "fpr", "hello  "},
      {"[ariadnet 7] hello", "ariadnet", "hello  "},
      {sjis("[almail 42]　 Re: hello"), "almail", "hello  "},
      {"[fpr:123] Re: hello", "Fpr", "[fpr:123] re: hello  "},
      {"[fpr:123] Re: hello", "inbox", "[fpr:123] re: hello  "},
      {"[fpr:123] Re: hello", "fpr ", "[fpr:123] re: hello  "},
      // Looked for before any prefix goes, so a tag behind "Re:" stays.
      {"Re: [almail 42] hello", "almail", "[almail 42] hello  "},
      {"[abc hello", "fpr", "[abc hello  "},
      {" [fpr:1] hello", "fpr", " [fpr:1] hello  "},
      {"[]", "fpr", "  "},
      // The search counts bytes: ゾ is 0x83 0x5D, and 0x5D is "]".
      {sjis("[ゾ] hello"), "fpr", "] hello  "},
  });
}

TEST(SubjectNormaliserTest, CutsAtFiftyBytesBeforeFolding) {
  const std::string yama = sjis("山");
  const std::string sixty_bytes = repeat(yama, 30);
  // Lower-case "a" keeps the ASCII fold from hiding a wrong cut.
  const std::string odd = "a" + sixty_bytes;
  expect_keywords({
      {sixty_bytes, "inbox", repeat(yama, 25) + "  "},
      // The cut ends on the lead byte of the 25th character, which stays.
      {odd, "inbox", "a" + repeat(yama, 24) + yama.substr(0, 1) + "  "},
      {repeat("x", 50), "inbox", repeat("x", 50) + "  "},
      {repeat("x", 51), "inbox", repeat("x", 50) + "  "},
      // The limit counts what is left after the prefixes.
      {"Re: " + repeat("x", 50), "inbox", repeat("x", 50) + "  "},
      // Full-width letters take 2 bytes each before the cut, 1 after it.
      {sjis(repeat("Ａ", 30)), "inbox", repeat("a", 25) + "  "},
  });
}

TEST(SubjectNormaliserTest, FoldsToHalfWidthLowerCase) {
  expect_keywords({
      {sjis("ＡBC１ｚ"), "inbox", "abc1z  "},
      {"HELLO World", "inbox", "hello world  "},
      // The second byte of 山 (0x8E 0x52) is "R" and must not be folded.
      {sjis("山"), "inbox", sjis("山") + "  "},
      {"", "inbox", "  "},
  });
}

TEST(SubjectNormaliserTest, ThousandsOfStackedPrefixesOnOneLongLine) {
  const std::string subject = repeat("Re: ", 16000) + "Re[2]: RE^9: hello";
  EXPECT_EQ(normalise_subject(subject, "inbox"), "hello  ");
  const std::string tagged = "[" + repeat(" ", 60000) + "] " + repeat("re:", 1000) + "x";
  EXPECT_EQ(normalise_subject(tagged, "fpr"), "x  ");
}

// Bytes that steer the normaliser, drawn more often than the others.
std::string random_subject(std::mt19937& engine, std::size_t length) {
  return testing::steered_text(engine, length, "Rr Ee:*^[](\x81\x40\x83\x5D", 3);
}

TEST(SubjectNormaliserTest, AnyBytesGiveAKeywordOfAtMostFiftyTwoBytes) {
  std::vector<std::string> subjects;
  for (const std::string& worked :
       {std::string("[fpr:123] Re: Re[2]: RE^2: re*3: hello"), sjis("[ゾ] ＲＥ：ｈｅｌｌｏ　山田"),
        "a" + repeat(sjis("山"), 30)}) {
    for (std::size_t n = 0; n <= worked.size(); ++n) subjects.push_back(worked.substr(0, n));
  }
  std::mt19937 engine(20240517);
  for (int i = 0; i < 3000; ++i) subjects.push_back(random_subject(engine, engine() % 80));
  for (int i = 0; i < 20; ++i) subjects.push_back(random_subject(engine, engine() % 65537));
  subjects.push_back(random_subject(engine, 65536));

  for (const std::string& subject : subjects) {
    for (const char* folder : {"fpr", "inbox"}) {
      std::string keyword;
      ASSERT_NO_THROW(keyword = normalise_subject(subject, folder)) << subject;
      ASSERT_LE(keyword.size(), 52u) << subject;
      ASSERT_GE(keyword.size(), 2u) << subject;
      ASSERT_EQ(keyword.substr(keyword.size() - 2), "  ") << subject;
    }
  }
}

}  // namespace
}  // namespace mail2ren
