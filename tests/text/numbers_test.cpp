#include "text/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "text/bytes.h"
#include "support/failures.h"
#include "text/failure.h"

namespace mail2ren {
namespace {

void expect_overflow(double x) {
  EXPECT_EQ(testing::error_of([x] { to_count(x); }), error::overflow) << x;
}

// A number and the text it is to become.
struct TextCase {
  double x;
  std::string want;
};

TEST(NumberToTextTest, StoredValuesShowSixDigits) {
  const TextCase cases[] = {
      {7, " 7"},
      {-12, "-12"},
      {0, " 0"},
      {-0.0, " 0"},
      {1997, " 1997"},
      {-5, "-5"},
      {12.5, " 12.5"},
      {0.5, " .5"},
      {-0.25, "-.25"},
      {0.001, " .001"},
      {2.0 / 3, " .666667"},
      {123456.7, " 123457"},
      {999999, " 999999"},
      // Rounding to six digits can carry into the seventh, which needs the
      // exponent form.
      {999999.5, " 1E+06"},
      {1000000, " 1E+06"},
      {1234567, " 1.23457E+06"},
      {-1.5e30, "-1.5E+30"},
      {16777216, " 1.67772E+07"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(number_to_text(c.x), c.want) << c.x;
}

TEST(NumberToTextTest, ExpressionResultsShowFifteenDigits) {
  const TextCase cases[] = {
      {7, " 7"},
      {-12, "-12"},
      {0, " 0"},
      {1000000, " 1000000"},
      {123456.7, " 123456.7"},
      {2.0 / 3, " .666666666666667"},
      {1e15, " 1D+15"},
      {-2.5e-3, "-.0025"},
      {123456789012345678.0, " 1.23456789012346D+17"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(number_to_text(c.x, NumberKind::expression), c.want) << c.x;
  }
}

TEST(TextToNumberTest, ReadsTheNumberAtTheStart) {
  struct Case {
    std::string s;
    double want;
  };
  const Case cases[] = {
      {"+0900", 900},
      {"-0500", -500},
      {"  12:30", 12},
      {".5x", 0.5},
      {"-.5", -0.5},
      {"09", 9},
      {"+09", 9},
      {"9:", 9},
      {"-05", -5},
      {"1997,", 1997},
      {"1 2", 1},  // a space ends the number
      {"1.", 1},
      {"12.25.5", 12.25},
      {"1e3", 1000},
      {"2.5D2", 250},
      {"25e-1", 2.5},
      {"1E", 1},  // an exponent marker without digits is not part of it
      {"1e+x", 1},
      {"5%", 5},
      {"&H1F", 31},
      {"&hff", 255},
      {"&O17", 15},
      {"&o8", 0},
      // Every digit, 9 among them, is a hexadecimal digit; 8 and 9 end an
      // octal number.
      {"&H9", 9},
      {"&H99", 153},
      {"&H1234567", 19088743},
      {"&H89aB", 35243},
      {"&HCDEF0", 843504},
      {"&h9G", 9},
      {"&O79", 7},
      {"&O9", 0},
      {"1e-400", 0},
      // Too small to hold is 0, however it is written.
      {"0.000001e-320", 0},
      {"-1e-99999999999999999999", 0},
      {"1" + std::string(400, '0') + "e-400", 1},
      // Not a number.
      {"", 0},
      {"   ", 0},
      {"ul", 0},
      {"+x", 0},
      {"-x", 0},
      {"+", 0},
      {".", 0},
      {"-.", 0},
      {".x", 0},
      {"&", 0},
      {"&X1", 0},
      {"&Hg", 0},
      {"\t5", 0},  // only 0x20 is skipped
      {"\x82\x4F", 0},  // a full-width digit is no digit
  };
  for (const Case& c : cases) EXPECT_EQ(text_to_number(c.s), c.want) << "'" << c.s << "'";
}

TEST(TextToNumberTest, NumbersBeyondSinglePrecisionRaise6) {
  const std::string too_large[] = {"1e39", "-3.5e38", "400000000000000000000000000000000000000",
                                   "0.0001e43", "&H" + std::string(40, 'F'),
                                   "1e99999999999999999999", "1" + std::string(400, '0') + "e-50",
                                   "." + std::string(300, '0') + "1e700"};
  for (const std::string& s : too_large) {
    EXPECT_EQ(testing::error_of([&s] { text_to_number(s); }), error::overflow) << s;
  }
  EXPECT_EQ(text_to_number("3.4e38"), 3.4e38);
  EXPECT_EQ(text_to_number("1e-50"), 1e-50);
}

TEST(ParseSingleNumberTest, AcceptsOneNumberBetweenSpaces) {
  struct Case {
    std::string s;
    bool ok;
    double value;
  };
  const Case cases[] = {
      {"12", true, 12},
      {" 12 ", true, 12},
      {"99", true, 99},
      {"-3.5  ", true, -3.5},
      {"0", true, 0},
      {"&H10", true, 16},
      {"&H9", true, 9},
      {"1e2", true, 100},
      {"", false, 0},
      {"   ", false, 0},
      {"abc", false, 0},
      {"1 2", false, 0},
      {"12a", false, 0},
      {"1e", false, 0},
      {"5%", false, 0},
      {"+", false, 0},
      {".", false, 0},
      {"&H", false, 0},
      {"\x82\x50", false, 0},  // full-width 1
  };
  for (const Case& c : cases) {
    double value = -1;
    EXPECT_EQ(parse_single_number(c.s, value), c.ok) << "'" << c.s << "'";
    if (c.ok) {
      EXPECT_EQ(value, c.value) << "'" << c.s << "'";
    }
  }
}

TEST(ToCountTest, RoundsHalvesAwayFromZero) {
  struct Case {
    double x;
    int want;
  };
  const Case cases[] = {
      {2.5, 3},  {-2.5, -3}, {0.4, 0},   {-0.4, 0},  {0.5, 1},   {-0.5, -1},
      {1.49, 1}, {3.5, 4},   {-3.5, -4}, {17, 17},   {-1, -1},
      {2147483647.0, 2147483647}, {-2147483648.0, -2147483647 - 1},
  };
  for (const Case& c : cases) EXPECT_EQ(to_count(c.x), c.want) << c.x;
  // A count of 2.5 cuts three bytes; -0.4 cuts none rather than failing.
  EXPECT_EQ(byte_left("abcdef", to_count(2.5)), "abc");
  EXPECT_EQ(byte_left("abcdef", to_count(-0.4)), "");
}

TEST(ToCountTest, OutsideThirtyTwoBitsRaises6) {
  expect_overflow(2147483647.5);
  expect_overflow(-2147483648.5);
  expect_overflow(1e10);
  expect_overflow(std::numeric_limits<double>::infinity());
  expect_overflow(std::nan(""));
}

}  // namespace
}  // namespace mail2ren
