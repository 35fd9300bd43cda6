#include "conversion/converted_mails.h"

#include <gtest/gtest.h>

#include <string>

namespace mail2ren {
namespace {

TEST(ConvertedMails, KnowsExactlyTheNamesAdded) {
  ConvertedMails mails;
  for (const char* name : {"33B7CEA9", "a", "ab", "", "a\nb", "33B7CEA9"}) mails.add(name);
  mails.seal();
  EXPECT_EQ(mails.size(), 6u);
  for (const char* name : {"33B7CEA9", "a", "ab", "", "a\nb"}) EXPECT_TRUE(mails.contains(name)) << name;
  for (const char* name : {"33B7CEA", "33B7CEA9 ", "b", "a\n", "abc"}) EXPECT_FALSE(mails.contains(name)) << name;
}

TEST(ConvertedMails, ClearForgetsAnEarlierPass) {
  ConvertedMails mails;
  mails.add("old");
  mails.seal();
  mails.clear();
  mails.add("new");
  mails.seal();
  EXPECT_FALSE(mails.contains("old"));
  EXPECT_TRUE(mails.contains("new"));
}

TEST(ConvertedMails, AHundredThousandNamesStaySmallAndSearchable) {
  ConvertedMails mails;
  for (int i = 0; i < 100000; ++i) mails.add(std::to_string(i * 7));
  mails.seal();
  EXPECT_TRUE(mails.contains("699993"));
  EXPECT_FALSE(mails.contains("699994"));
}

}  // namespace
}  // namespace mail2ren
