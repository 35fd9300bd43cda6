#include "conversion/date_normaliser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "support/random_text.h"
#include "support/sjis.h"
#include "text/failure.h"

namespace mail2ren {
namespace {

using testing::sjis;

// Keeps both reports, in the order they come, as "month:<name>" and "zone:<key>".
class RecordingReports : public DateReports {
 public:
  void unknown_month(std::string_view name) override {
    lines.push_back("month:" + std::string(name));
  }
  void unknown_zone(std::string_view key) override { lines.push_back("zone:" + std::string(key)); }
  std::vector<std::string> lines;
};

struct DateCase {
  std::string value;
  std::string local_date;
  std::string jst_date;
  std::string title_date;
  std::vector<std::string> reports;
};

void expect_dates(const std::vector<DateCase>& cases) {
  for (const DateCase& c : cases) {
    RecordingReports reports;
    const DateFields fields = normalise_date(c.value, reports);
    EXPECT_EQ(fields.local_date, c.local_date) << "Date: " << c.value;
    EXPECT_EQ(fields.jst_date, c.jst_date) << "Date: " << c.value;
    EXPECT_EQ(fields.title_date, c.title_date) << "Date: " << c.value;
    EXPECT_EQ(reports.lines, c.reports) << "Date: " << c.value;
  }
}

TEST(DateNormaliserTest, NumericZonesShiftTheHourToJst) {
  expect_dates({
      {"Fri, 4 Jul 1997 12:34:56 +0900", "1997/07/04 12:34:56 +0900", "1997/07/04 12:34:56",
       "97/07/04", {}},
      {"Fri, 04 Jul 1997 12:34:56 -0000", "1997/07/04 12:34:56 -0000", "1997/07/04 21:34:56",
       "97/07/04", {}},
      // Only the hour digits count: +0530 is 5 hours.
      {"Fri, 4 Jul 1997 12:34:56 +0530", "1997/07/04 12:34:56 +0530", "1997/07/04 16:34:56",
       "97/07/04", {}},
      {"Fri, 4 Jul 1997 12:34:56 +0900 (JST)", "1997/07/04 12:34:56 +0900 (JST)",
       "1997/07/04 12:34:56", "97/07/04", {}},
      {"Fri, 4 Jul 1997 9:05:00 +0900", "1997/07/04 9:05:00 +0900", "1997/07/04 09:05:00",
       "97/07/04", {}},
      // The hours 23 and 0 stay on their day.
      {"Fri, 4 Jul 1997 09:00:00 -0500", "1997/07/04 09:00:00 -0500", "1997/07/04 23:00:00",
       "97/07/04", {}},
      {"Fri, 4 Jul 1997 00:00:00 +0900", "1997/07/04 00:00:00 +0900", "1997/07/04 00:00:00",
       "97/07/04", {}},
  });
}

TEST(DateNormaliserTest, NamedZonesComeFromTheTableUpperCased) {
  expect_dates({
      {"Fri, 4 Jul 1997 12:34:56 EST", "1997/07/04 12:34:56 EST", "1997/07/05 02:34:56",
       "97/07/05", {}},
      {"Fri, 4 Jul 1997 12:34:56 gmt", "1997/07/04 12:34:56 gmt", "1997/07/04 21:34:56",
       "97/07/04", {}},
      {"Fri, 4 Jul 1997 12:34:56 UT", "1997/07/04 12:34:56 UT", "1997/07/04 21:34:56",
       "97/07/04", {}},
      {"Fri, 4 Jul 1997 12:34:56 UT (Universal)", "1997/07/04 12:34:56 UT (Universal)",
       "1997/07/04 21:34:56", "97/07/04", {}},
      {"Fri, 4 Jul 1997 12:34:56 BST", "1997/07/04 12:34:56 BST", "1997/07/05 08:34:56",
       "97/07/05", {}},
      {"Fri, 4 Jul 1997 12:34:56 sin", "1997/07/04 12:34:56 sin", "1997/07/04 13:34:56",
       "97/07/04", {}},
      {"Fri, 4 Jul 1997 12:34:56 JST", "1997/07/04 12:34:56 JST", "1997/07/04 12:34:56",
       "97/07/04", {}},
      {"Fri, 4 Jul 1997 12:34:56 Pacific", "1997/07/04 12:34:56 Pacific", "1997/07/04 12:34:56",
       "97/07/04", {"zone:PAC"}},
      {"Fri, 4 Jul 1997 12:34:56 XYZ", "1997/07/04 12:34:56 XYZ", "1997/07/04 12:34:56",
       "97/07/04", {"zone:XYZ"}},
  });
}

TEST(DateNormaliserTest, MissingOrShortZoneCountsAsJstWithoutReport) {
  expect_dates({
      {"Fri, 4 Jul 1997 12:34:56", "1997/07/04 12:34:56 ", "1997/07/04 12:34:56", "97/07/04", {}},
      {"Fri, 4 Jul 1997 12:34:56 Z", "1997/07/04 12:34:56 Z", "1997/07/04 12:34:56", "97/07/04",
       {}},
      {sjis("Fri, 4 Jul 1997 12:34:56 　Z"), sjis("1997/07/04 12:34:56 　Z"),
       "1997/07/04 12:34:56", "97/07/04", {}},
  });
}

TEST(DateNormaliserTest, NextDayRollsOverMonthAndYear) {
  expect_dates({
      {"Thu, 31 Dec 1998 20:00:00 -0500", "1998/12/31 20:00:00 -0500", "1999/01/01 10:00:00",
       "99/01/01", {}},
      {"Wed, 15 Jul 1997 20:00:00 -0500", "1997/07/15 20:00:00 -0500", "1997/07/16 10:00:00",
       "97/07/16", {}},
      {"Wed, 30 Apr 1997 20:00:00 -0500", "1997/04/30 20:00:00 -0500", "1997/05/01 10:00:00",
       "97/05/01", {}},
      {"Fri, 28 Feb 1997 20:00:00 -0500", "1997/02/28 20:00:00 -0500", "1997/03/01 10:00:00",
       "97/03/01", {}},
      {"Mon, 28 Feb 2000 20:00:00 -0500", "2000/02/28 20:00:00 -0500", "2000/02/29 10:00:00",
       "00/02/29", {}},
      {"Thu, 31 Dec 98 20:00:00 EST", "1998/12/31 20:00:00 EST", "1999/01/01 10:00:00",
       "99/01/01", {}},
  });
}

TEST(DateNormaliserTest, PreviousDayRollsBackMonthAndYear) {
  expect_dates({
      {"Mon, 1 Mar 1999 01:00:00 +1200", "1999/03/01 01:00:00 +1200", "1999/02/28 22:00:00",
       "99/02/28", {}},
      {"Wed, 1 Mar 2000 03:00:00 +1300", "2000/03/01 03:00:00 +1300", "2000/02/29 23:00:00",
       "00/02/29", {}},
      // No century rule.
      {"Thu, 1 Mar 1900 03:00:00 +1300", "1900/03/01 03:00:00 +1300", "1900/02/29 23:00:00",
       "00/02/29", {}},
      {"Tue, 1 Jan 2002 00:30:00 +1000", "2002/01/01 00:30:00 +1000", "2001/12/31 23:30:00",
       "01/12/31", {}},
      {"Tue, 1 May 2002 00:30:00 +1000", "2002/05/01 00:30:00 +1000", "2002/04/30 23:30:00",
       "02/04/30", {}},
      {"Tue, 12 May 2002 00:30:00 +1000", "2002/05/12 00:30:00 +1000", "2002/05/11 23:30:00",
       "02/05/11", {}},
  });
}

TEST(DateNormaliserTest, TwoDigitYearsGetACentury) {
  expect_dates({
      {"Fri, 4 Jul 97 12:34:56 +0900", "1997/07/04 12:34:56 +0900", "1997/07/04 12:34:56",
       "97/07/04", {}},
      {"Fri, 4 Jul 02 12:34:56 +0900", "2002/07/04 12:34:56 +0900", "2002/07/04 12:34:56",
       "02/07/04", {}},
      {"Fri, 4 Jul 89 12:34:56 +0900", "2089/07/04 12:34:56 +0900", "2089/07/04 12:34:56",
       "89/07/04", {}},
      {"Fri, 4 Jul 197 12:34:56 +0900", "197/07/04 12:34:56 +0900", "197/07/04 12:34:56",
       "97/07/04", {}},
  });
}

TEST(DateNormaliserTest, UnknownMonthGivesZeroZeroAndAReport) {
  expect_dates({
      {"Fri, 4 Sept 1997 12:34:56 +0900", "1997/00/04 12:34:56 +0900", "1997/00/04 12:34:56",
       "97/00/04", {"month:Sept"}},
      {"Fri, 4 jan 1997 12:34:56 +0900", "1997/00/04 12:34:56 +0900", "1997/00/04 12:34:56",
       "97/00/04", {"month:jan"}},
      // Both reports, month first.
      {"Fri, 4 jan 1997 12:34:56 XYZ", "1997/00/04 12:34:56 XYZ", "1997/00/04 12:34:56",
       "97/00/04", {"month:jan", "zone:XYZ"}},
  });
}

TEST(DateNormaliserTest, MisplacedPartsShiftAndAreReported) {
  expect_dates({
      // Without a comma only the first byte goes.
      {"14 Jul 1997 12:34:56 +0900", "1997/07/04 12:34:56 +0900", "1997/07/04 12:34:56",
       "97/07/04", {}},
      // With a one-digit day the year is read as the month name, the time as
      // the year and the zone as the time.
      {"4 Jul 1997 12:34:56 +0900", "12:34:56/00/ul +0900 ", "12:34:56/00/ul 00900", "56/00/ul",
       {"month:1997"}},
      // Two spaces: an empty month name, the month name in the year's place.
      {"Fri, 4  Jul 1997 12:34:56 +0900", "Jul/00/04 1997 12:34:56 +0900", "Jul/00/04 1997",
       "ul/00/04", {"month:", "zone:12:"}},
  });
}

// Choices for input that the date form does not cover.
TEST(DateNormaliserTest, NothingAfterTheCommaBuildsFieldsFromEmptyParts) {
  const DateCase nothing{"", "/00/0  ", "/00/0 00", "/00/0", {"month:"}};
  for (const char* value : {"", "Fri,", "Fri, ", ","}) {
    DateCase c = nothing;
    c.value = value;
    expect_dates({c});
  }
}

TEST(DateNormaliserTest, UnknownMonthRolloverKeepsTheDateAndWrapsTheHour) {
  expect_dates({
      {"Thu, 31 Foo 1998 20:00:00 -0500", "1998/00/31 20:00:00 -0500", "1998/00/31 10:00:00",
       "98/00/31", {"month:Foo"}},
      {"Mon, 1 Foo 1999 01:00:00 +1200", "1999/00/01 01:00:00 +1200", "1999/00/01 22:00:00",
       "99/00/01", {"month:Foo"}},
      // Going back within the month needs no day count, so the day still moves.
      {"Mon, 5 Foo 1999 01:00:00 +1200", "1999/00/05 01:00:00 +1200", "1999/00/04 22:00:00",
       "99/00/04", {"month:Foo"}},
  });
}

TEST(DateNormaliserTest, YearBeyondTheNumberTypeKeepsTheDate) {
  const std::string digits(45, '9');
  expect_dates({
      {"Thu, 31 Dec 1e39 20:00:00 -0500", "1e39/12/31 20:00:00 -0500", "1e39/12/31 10:00:00",
       "39/12/31", {}},
      {"Tue, 1 Jan " + digits + " 00:30:00 +1000", digits + "/01/01 00:30:00 +1000",
       digits + "/01/01 23:30:00", "99/01/01", {}},
  });
}

TEST(DateNormaliserTest, NewHourReplacesWhatStandsBeforeTheFirstColon) {
  expect_dates({
      {"Fri, 4 Jul 1997 20:34 -0500", "1997/07/04 20:34 -0500", "1997/07/05 10:34", "97/07/05",
       {}},
      {"Fri, 4 Jul 1997 3:04 +0900", "1997/07/04 3:04 +0900", "1997/07/04 03:04", "97/07/04", {}},
      {"Fri, 4 Jul 1997 12:34:56.75 +0000", "1997/07/04 12:34:56.75 +0000",
       "1997/07/04 21:34:56.75", "97/07/04", {}},
      {"Fri, 4 Jul 1997 1234 +0000", "1997/07/04 1234 +0000", "1997/07/04 2134", "97/07/04", {}},
      {"Fri, 4 Jul 1997 :34:56 +0900", "1997/07/04 :34:56 +0900", "1997/07/04 00:34:56",
       "97/07/04", {}},
      {"Fri, 4 Jul 1997 7 +0900", "1997/07/04 7 +0900", "1997/07/04 07", "97/07/04", {}},
  });
}

TEST(DateHelpersTest, SplitAtSpaceCutsAtTheFirstSpaceOnly) {
  struct SplitCase {
    std::string source, head, rest;
  };
  for (const SplitCase& c : std::vector<SplitCase>{{"a b c", "a", "b c"},
                                                   {"abc", "abc", ""},
                                                   {" x", "", "x"},
                                                   {"x ", "x", ""},
                                                   {"a  b", "a", " b"},
                                                   {"", "", ""},
                                                   {sjis("山　田 x"), sjis("山　田"), "x"}}) {
    const SpaceSplit split = split_at_space(c.source);
    EXPECT_EQ(split.head, c.head) << c.source;
    EXPECT_EQ(split.rest, c.rest) << c.source;
  }
}

TEST(DateHelpersTest, SplittingTheRestAgainWalksTheWords) {
  // As the normaliser takes a date apart: each split goes on with the rest.
  std::string_view rest = "4 Jul  1997 12:34:56 +0900 (JST)";
  std::vector<std::string> words;
  for (int i = 0; i < 5; ++i) {
    const SpaceSplit split = split_at_space(rest);
    words.emplace_back(split.head);
    rest = split.rest;
  }
  EXPECT_EQ(words, (std::vector<std::string>{"4", "Jul", "", "1997", "12:34:56"}));
  EXPECT_EQ(rest, "+0900 (JST)");
}

TEST(DateHelpersTest, ZeronumGivesTwoDigits) {
  EXPECT_EQ(ZERONUM(" 7"), "07");
  EXPECT_EQ(ZERONUM(" 12"), "12");
  EXPECT_EQ(ZERONUM(" 0"), "00");
  EXPECT_EQ(ZERONUM(" 123"), "23");
  EXPECT_EQ(ZERONUM(""), "00");
  EXPECT_EQ(ZERONUM("-1"), "-1");
}

TEST(DateHelpersTest, MdayCountsFebruaryByDivisibilityByFourOnly) {
  const int common[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int month = 1; month <= 12; ++month) {
    EXPECT_EQ(MDAY(month, 1997), common[month - 1]) << month;
    EXPECT_EQ(MDAY(month, 1996), month == 2 ? 29 : common[month - 1]) << month;
  }
  EXPECT_EQ(MDAY(2, 1900), 29);
  EXPECT_EQ(MDAY(2, 2100), 29);
  EXPECT_EQ(MDAY(2, 2000), 29);
  EXPECT_EQ(MDAY(2, 1999), 28);
  EXPECT_EQ(MDAY(2, 0), 29);
  EXPECT_EQ(MDAY(2, -4), 29);
  EXPECT_EQ(MDAY(2, 3e38), 29);
}

TEST(DateHelpersTest, MdayRefusesMonthsOutsideTheYear) {
  for (int month : {0, -1, 13}) {
    try {
      MDAY(month, 1997);
      ADD_FAILURE() << "no failure for month " << month;
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.number(), error::illegal_argument) << month;
    }
  }
}

// Bytes that steer the parse, drawn more often than the others.
std::string random_date(std::mt19937& engine, std::size_t length) {
  return testing::steered_text(engine, length, "0123456789 ,:+-.eE&HhJanDecFeb\x81\x40", 4);
}

TEST(DateNormaliserTest, AnyBytesGiveFieldsWithoutFailure) {
  std::vector<std::string> values;
  for (const char* worked :
       {"Thu, 31 Dec 1998 20:00:00 -0500", "Mon, 1 Mar 1999 01:00:00 +1200",
        "Fri, 4 Jul 1997 12:34:56 UT (Universal)", "Tue, 1 Jan 02 00:30:00 +1000",
        "Fri, 4 Sept 1997 9:05:00 XYZ", "Wed, 1 Foo 2000 03:00:00 +1300"}) {
    const std::string full = worked;
    for (std::size_t n = 0; n <= full.size(); ++n) {
      values.push_back(full.substr(0, n));
      values.push_back(full.substr(n));
    }
  }
  std::mt19937 engine(19970704);
  for (int i = 0; i < 5000; ++i) values.push_back(random_date(engine, engine() % 60));
  for (int i = 0; i < 20; ++i) values.push_back(random_date(engine, engine() % 65537));
  values.push_back(random_date(engine, 65536));
  values.push_back(std::string(65536, ' '));
  values.push_back("Thu, 31 Dec " + std::string(65000, '9') + " 20:00:00 -0500");

  for (const std::string& value : values) {
    RecordingReports reports;
    ASSERT_NO_THROW(normalise_date(value, reports)) << value;
    ASSERT_LE(reports.lines.size(), 2u) << value;
  }
}

// Reports and doubts alike, in the order they come.
class EveryReport final : public DateReports {
 public:
  void unknown_month(std::string_view name) override { lines.push_back("month:" + std::string(name)); }
  void unknown_zone(std::string_view key) override { lines.push_back("zone:" + std::string(key)); }
  void doubtful_date(DateDoubt doubt, std::string_view text) override {
    lines.push_back("doubt " + std::to_string(static_cast<int>(doubt)) + ":" + std::string(text));
  }
  std::vector<std::string> lines;
};

// The common form of a date has a shortcut; whatever the value, it gives
// the fields, reports and doubts of the general reading. The values are
// the common form with each of its parts varied, at the edges of the
// months and of the hour's shift, and mutations of it.
TEST(DateNormaliserTest, TheCommonFormGivesWhatTheGeneralReadingGives) {
  std::vector<std::string> values;
  const std::string weekdays[] = {"Fri", "Mon", " Sun", "X1", "", "Fr i"};
  const std::string days[] = {"1", "01", "2", "9", "28", "29", "30", "31", "00", "0", "45", "123", ""};
  const std::string months[] = {"Jan", "FEB", "Feb", "Mar", "Apr", "Jun", "Dec", "DEC", "Sept", "jan", "Fe"};
  const std::string years[] = {"1997", "2000", "1900", "2001", "1996", "97", "05", "90", "9", "19970", "0000"};
  const std::string times[] = {"00:00:00", "08:59:59", "09:00:00", "12:34:56", "14:59:59", "15:00:00", "23:59:59",
                               "24:00:00", "99:00:00", "9:05:00", "12:34", "12-34-56", "1a:00:00"};
  const std::string zones[] = {"+0900", "-0500", "+1200", "-1200", "+0000", "+0530", "+9900", "-9900", "+09", "+9",
                               "GMT", "gmt", "UT", "UT (Universal)", "UT", "EST (comment)", "pdt", "XYZ", "J",
                               "", " +0900", "+0900 (JST)", "-X900", "+0900  ", "JST\x81\x40"};
  for (const std::string& day : days)
    for (const std::string& month : months)
      for (const std::string& time : times)
        for (const std::string& zone : {std::string("+0900"), std::string("-1100"), std::string("+1300")})
          values.push_back("Thu, " + day + " " + month + " 1997 " + time + " " + zone);
  for (const std::string& weekday : weekdays)
    for (const std::string& year : years)
      for (const std::string& zone : zones)
        for (const char* day_month : {"31 Dec", "1 Jan", "28 Feb", "29 Feb", "30 Apr", "15 Jun"})
          for (const char* time : {"00:30:00", "12:00:00", "23:30:00"})
            values.push_back(weekday + ", " + day_month + " " + year + " " + time + " " + zone);
  for (const char* odd : {"Thu,31 Dec 1998 20:00:00 -0500", "Thu,  31 Dec 1998 20:00:00 -0500",
                          "Thu, 31  Dec 1998 20:00:00 -0500", "Thu, 31 Dec  1998 20:00:00 -0500",
                          "Thu, 31 Dec 1998  20:00:00 -0500", "Thu, 31 Dec 1998 20:00:00", "Thu, 31 Dec 1998 20:00:00 ",
                          "Thu, 31 Dec 1998 20:00:00 +", "Thu, 31 Dec 1998 20:00:00 +1", "Thu 31 Dec 1998 20:00:00 -0500",
                          "Thu, 31 Dec 1998 20:00:00\t-0500", "Thu, 31 Dec 1998 20:00:00 -0500, Fri"})
    values.push_back(odd);
  std::mt19937 engine(4071997);
  const std::string common = "Fri, 4 Jul 1997 12:34:56 +0900";
  // A NUL among them, as a mail may hold one.
  constexpr std::string_view mutations("0123456789 ,:+-aZ\x81\0", 19);
  for (int i = 0; i < 20000; ++i) {
    std::string value = values[engine() % values.size()];
    if (i % 2 == 0) value = common;
    for (unsigned k = engine() % 3; k > 0 && !value.empty(); --k)
      value[engine() % value.size()] = mutations[engine() % mutations.size()];
    values.push_back(value);
  }
  for (const std::string& value : values) {
    EveryReport general_reports;
    EveryReport reports;
    DateFields general;
    date_detail::normalise_date_in_general(value, general_reports, general.local_date, general.jst_date,
                                           general.title_date);
    // Over fields of an earlier date, as the conversion keeps them.
    DateFields fields{"old local", "old jst", "old title"};
    normalise_date(value, reports, fields.local_date, fields.jst_date, fields.title_date);
    ASSERT_EQ(fields.local_date, general.local_date) << "Date: " << value;
    ASSERT_EQ(fields.jst_date, general.jst_date) << "Date: " << value;
    ASSERT_EQ(fields.title_date, general.title_date) << "Date: " << value;
    ASSERT_EQ(reports.lines, general_reports.lines) << "Date: " << value;
  }
}

// The doubts, which the conversion never shows, say each way in which the
// card's date will differ from what the Date header says; a sound Date has
// none, and the two console reports stay as they are.
TEST(DateDoubts, EachDoubtIsToldWithWhatItConcerns) {
  class Doubts final : public RecordingReports {
   public:
    void doubtful_date(DateDoubt doubt, std::string_view text) override {
      static const char* const names[] = {"no weekday", "month", "zone", "unreadable"};
      doubts.push_back(std::string(names[static_cast<int>(doubt)]) + ":" + std::string(text));
    }
    std::vector<std::string> doubts;
  };
  struct Case {
    std::string value;
    std::vector<std::string> doubts;
  };
  const Case cases[] = {
      {"Mon, 30 Jun 1997 10:20:00 -0500", {}},
      {"Mon, 7 Jul 97 09:05:00 +0900", {}},
      {"Tue, 15 Jul 1997 17:40:00 -0700 (PDT)", {}},
      {"Fri, 4 Jul 1997 12:34 EST", {}},
      {"Fri, 4 Jul 1997 1:34:56", {}},  // no zone: taken as JST, as the header leaves it
      // Without a comma one byte goes: day 0 of June.
      {"30 Jun 1997 10:20:00 -0500", {"no weekday:30 Jun 1997 10:20:00 -0500"}},
      // A comma in a comment is no weekday's.
      {"30 Jun 1997 10:20:00 +0900 (JST, Tokyo)", {"no weekday:30 Jun 1997 10:20:00 +0900 (JST, Tokyo)",
                                                   "month:", "unreadable:30 Jun 1997 10:20:00 +0900 (JST, Tokyo)"}},
      {"Thu, 3 Sept 1997 18:05:12 +0900", {"month:Sept"}},
      {"Thu, 3 jul 1997 18:05:12 +0900", {"month:jul"}},
      {"Fri, 4 Jul 1997 12:34:56 EEST", {"zone:EEST"}},
      {"Fri, 4 Jul 1997 12:34:56 Europe/Paris", {"zone:Europe/Paris"}},
      {"Mon, 7 Jul 97 9h05 +0900", {"unreadable:Mon, 7 Jul 97 9h05 +0900"}},
      {"Mon, 7 Jul 1997", {"unreadable:Mon, 7 Jul 1997"}},
      {"Mon, x Jul 1997 09:05:00 +0900", {"unreadable:Mon, x Jul 1997 09:05:00 +0900"}},
      {"Mon, 7 Jul 19970 09:05:00 +0900", {"unreadable:Mon, 7 Jul 19970 09:05:00 +0900"}},
      {"", {"no weekday:", "month:", "unreadable:"}},
  };
  for (const Case& c : cases) {
    Doubts doubts;
    RecordingReports plain;
    EXPECT_EQ(normalise_date(c.value, doubts).jst_date, normalise_date(c.value, plain).jst_date) << c.value;
    EXPECT_EQ(doubts.lines, plain.lines) << c.value;
    EXPECT_EQ(doubts.doubts, c.doubts) << c.value;
  }
}

}  // namespace
}  // namespace mail2ren
