#include "conversion/date_normaliser.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "text/bytes.h"
#include "text/failure.h"
#include "text/numbers.h"

namespace mail2ren {

namespace {

struct MonthName {
  std::string_view name;
  std::string_view number;
};

// Exactly two spellings per month; "Sept" or "jan" are reported, not guessed.
constexpr MonthName month_table[] = {
    {"Jan", "01"}, {"JAN", "01"}, {"Feb", "02"}, {"FEB", "02"}, {"Mar", "03"}, {"MAR", "03"},
    {"Apr", "04"}, {"APR", "04"}, {"May", "05"}, {"MAY", "05"}, {"Jun", "06"}, {"JUN", "06"},
    {"Jul", "07"}, {"JUL", "07"}, {"Aug", "08"}, {"AUG", "08"}, {"Sep", "09"}, {"SEP", "09"},
    {"Oct", "10"}, {"OCT", "10"}, {"Nov", "11"}, {"NOV", "11"}, {"Dec", "12"}, {"DEC", "12"},
};

constexpr std::string_view unknown_month_number = "00";

struct ZoneOffset {
  std::string_view key;
  float hours;
};

// "UT" is a zone text of exactly two bytes, "UT " one that goes on after UT
// (a comment): the key is the first three bytes, so both are needed.
constexpr ZoneOffset zone_table[] = {
    {"GMT", 0},  {"UT", 0},   {"UT ", 0},  {"AST", -4}, {"EDT", -4}, {"ECT", -4}, {"EST", -5},
    {"CDT", -5}, {"CST", -6}, {"MDT", -6}, {"MST", -7}, {"PDT", -7}, {"PST", -8}, {"YST", -9},
    {"BST", -11}, {"MET", 1}, {"CET", 1},  {"WET", 2},  {"SIN", 8},  {"***", 9},  {"JST", 9},
};

constexpr float jst_offset = 9;
// Stands for a zone too short to name one; it is in the table as JST.
constexpr std::string_view assumed_zone = "***";

// The days of January to December; February has one more in a leap year.
constexpr int days_of_month[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

std::string_view month_number(std::string_view name) {
  for (const MonthName& month : month_table) {
    if (month.name == name) return month.number;
  }
  return unknown_month_number;
}

bool zone_offset(std::string_view key, float& hours) {
  for (const ZoneOffset& zone : zone_table) {
    if (zone.key == key) {
      hours = zone.hours;
      return true;
    }
  }
  return false;
}

// The year is the one date text of unbounded length: a text such as "1e39"
// lies beyond the number type, and text_to_number raises 6 for it. Such a
// year has no day count and no neighbour, so the caller leaves the date as
// written instead of failing the whole conversion over one Date line.
bool read_year(std::string_view year, double& value) {
  try {
    value = text_to_number(year);
  } catch (const Failure& failure) {
    if (failure.number() != error::overflow) throw;
    return false;
  }
  return std::isfinite(value) && std::fabs(value) <= FLT_MAX;
}

bool is_month(float m) { return m >= 1 && m <= 12 && m == std::floor(m); }

// ZERONUM(number_to_text(n)). The whole numbers 0 to 99 that every sound
// date gives are their two digits; anything else takes the general way.
SjisString two_digits(float n) {
  if (n >= 0 && n < 100 && n == std::floor(n)) {
    const int v = static_cast<int>(n);
    return {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
  }
  return ZERONUM(number_to_text(n));
}

// byte_right("0" + day, 2): a one-digit day gets its leading 0.
SjisString padded_day(std::string_view day) {
  if (day.size() >= 2) return SjisString(day.substr(day.size() - 2));
  SjisString padded = "0";
  padded += day;
  return padded;
}

// The working texts that the rollover may move.
struct CalendarDate {
  SjisString day;
  SjisString month;  // number text, "00" for an unknown name
  SjisString year;
};

// A month text of "00" would ask MDAY for month 0 or -1, which has no day
// count; such a date keeps its day, month and year, and only the hour wraps.
// The same holds for a year beyond the number type.
void previous_day(CalendarDate& date) {
  float d = static_cast<float>(text_to_number(date.day) - 1);
  if (d == 0) {
    float m = static_cast<float>(text_to_number(date.month) - 1);
    if (m == 0) m = 12;
    double year = 0;
    if (!is_month(m) || !read_year(date.year, year)) return;
    d = static_cast<float>(MDAY(static_cast<int>(m), year));
    date.month = two_digits(m);
    if (m == 12) {
      date.year = trim_leading_spaces(number_to_text(year - 1, NumberKind::expression));
    }
  }
  date.day = two_digits(d);
}

// See previous_day for a month or year that MDAY cannot take.
void next_day(CalendarDate& date) {
  float d = static_cast<float>(text_to_number(date.day) + 1);
  float m = static_cast<float>(text_to_number(date.month));
  double year = 0;
  if (!is_month(m) || !read_year(date.year, year)) return;
  if (MDAY(static_cast<int>(m), year) < d) {
    m = m + 1;
    if (m == 13) m = 1;
    d = 1;
    date.month = two_digits(m);
    if (m == 1) {
      date.year = trim_leading_spaces(number_to_text(year + 1, NumberKind::expression));
    }
  }
  date.day = two_digits(d);
}

// The new hour takes the place of what stands before the first colon, so
// H:MM:SS and HH:MM:SS keep ":MM:SS" and a time without seconds ("12:34") or
// with a fraction keeps its minutes too; taking always the last six bytes
// would garble those. With no colon among the first three bytes the hour is
// the two bytes that were read as the hour.
SjisString shifted_time(std::string_view time, float hour) {
  const int colon = byte_find(1, byte_left(time, 3), ":");
  const int hour_length = colon > 0 ? colon - 1 : std::min(2, byte_length(time));
  return two_digits(hour) + byte_mid(time, hour_length + 1);
}

void join_date(std::string_view year, std::string_view month, std::string_view day, SjisString& out) {
  out.clear();
  out.append(year).append("/").append(month).append("/").append(day);
}

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What the first comma cuts off reads as a weekday: letters only. Without
// one, the comma that is cut at is none or one in a later comment.
bool has_weekday(std::string_view value, int comma) {
  if (comma <= 1) return false;
  const SjisString weekday = trim_leading_spaces(value.substr(0, static_cast<std::size_t>(comma - 1)));
  return !weekday.empty() && std::all_of(weekday.begin(), weekday.end(), is_ascii_letter);
}

// H:MM, HH:MM, H:MM:SS or HH:MM:SS.
bool is_time(std::string_view time) {
  const std::size_t colon = time.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon > 2 || !all_digits(time.substr(0, colon))) return false;
  const std::string_view rest = time.substr(colon + 1);
  if (rest.size() == 2) return all_digits(rest);
  return rest.size() == 5 && all_digits(rest.substr(0, 2)) && rest[2] == ':' && all_digits(rest.substr(3));
}

bool is_readable_date(std::string_view day, std::string_view year, std::string_view time) {
  return all_digits(day) && day.size() <= 2 && all_digits(year) && (year.size() == 2 || year.size() == 4) &&
         is_time(time);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int digit_value(char c) { return c - '0'; }

/// The date of nearly every mail, "Fri, 4 Jul 1997 12:34:56 +0900" and its
/// kind (a day of one or two digits, a year of two or four, a numeric zone
/// or one of the table, anything after the zone), normalised without the
/// working texts of the general reading and with exactly its result; false,
/// with nothing written, for any other value, which the general reading
/// then takes. Such a date raises no doubt and no report, and its new hour
/// leaves it in its month.
bool normalise_common_date(std::string_view value, SjisString& local_date, SjisString& jst_date,
                           SjisString& title_date) {
  const std::size_t comma = value.find(',');
  if (comma == std::string_view::npos) return false;
  std::size_t w = 0;
  while (w < comma && value[w] == ' ') ++w;
  if (w == comma) return false;
  for (std::size_t i = w; i < comma; ++i)
    if (!is_ascii_letter(value[i])) return false;
  // ", " then the day of one or two digits and one space.
  std::size_t at = comma + 1;
  if (at >= value.size() || value[at] != ' ') return false;
  ++at;
  const std::size_t day_at = at;
  while (at < value.size() && is_digit(value[at])) ++at;
  const std::size_t day_length = at - day_at;
  if (day_length < 1 || day_length > 2 || at >= value.size() || value[at] != ' ') return false;
  // The month name and one space.
  ++at;
  if (value.size() - at < 4 || value[at + 3] != ' ') return false;
  const std::string_view month = month_number(value.substr(at, 3));
  if (month == unknown_month_number) return false;
  at += 4;
  // The year of two or four digits and one space.
  const std::size_t year_at = at;
  while (at < value.size() && is_digit(value[at])) ++at;
  const std::size_t year_length = at - year_at;
  if ((year_length != 2 && year_length != 4) || at >= value.size() || value[at] != ' ') return false;
  // HH:MM:SS, one space and the zone, which goes on to the value's end.
  const std::size_t time_at = at + 1;
  if (value.size() - time_at < 9) return false;
  const std::string_view time = value.substr(time_at, 8);
  for (std::size_t i : {0, 1, 3, 4, 6, 7})
    if (!is_digit(time[i])) return false;
  if (time[2] != ':' || time[5] != ':' || value[time_at + 8] != ' ') return false;
  const std::string_view zone = value.substr(time_at + 9);
  if (zone.size() < 2 || zone[0] == ' ') return false;

  float offset = 0;
  if (zone[0] == '+' || zone[0] == '-') {
    if (zone.size() < 3 || !is_digit(zone[1]) || !is_digit(zone[2])) return false;
    const int hours = digit_value(zone[1]) * 10 + digit_value(zone[2]);
    offset = static_cast<float>(zone[0] == '-' ? -hours : hours);
  } else {
    char key[3];
    const std::size_t key_length = std::min<std::size_t>(zone.size(), 3);
    for (std::size_t i = 0; i < key_length; ++i)
      key[i] = zone[i] >= 'a' && zone[i] <= 'z' ? static_cast<char>(zone[i] - 'a' + 'A') : zone[i];
    if (!zone_offset(std::string_view(key, key_length), offset)) return false;
  }

  // The day as two digits, the year with its century.
  char day[2] = {'0', value[day_at]};
  if (day_length == 2) day[0] = value[day_at], day[1] = value[day_at + 1];
  char year[4];
  if (year_length == 4) {
    std::copy_n(value.data() + year_at, 4, year);
  } else {
    year[0] = value[year_at] == '9' ? '1' : '2';
    year[1] = value[year_at] == '9' ? '9' : '0';
    year[2] = value[year_at];
    year[3] = value[year_at + 1];
  }

  float hour = static_cast<float>(digit_value(time[0]) * 10 + digit_value(time[1])) - offset + jst_offset;
  int day_number = digit_value(day[0]) * 10 + digit_value(day[1]);
  if (hour < 0) {
    hour = hour + 24;
    if (day_number < 2) return false;  // into the month before
    --day_number;
  } else if (hour > 23) {
    hour = hour - 24;
    const int month_number_value = digit_value(month[0]) * 10 + digit_value(month[1]);
    const double year_value = ((digit_value(year[0]) * 10 + digit_value(year[1])) * 10 + digit_value(year[2])) * 10 +
                              digit_value(year[3]);
    if (day_number + 1 > MDAY(month_number_value, year_value)) return false;  // into the next month
    ++day_number;
  }
  if (hour < 0 || hour > 23) return false;
  const char jst_day[2] = {static_cast<char>('0' + day_number / 10), static_cast<char>('0' + day_number % 10)};
  const int shifted = static_cast<int>(hour);
  const char jst_hour[2] = {static_cast<char>('0' + shifted / 10), static_cast<char>('0' + shifted % 10)};

  // Every mail has a date: the three texts are laid out in place and each
  // is assigned once, where appending piece by piece asks for room a dozen
  // times.
  // "YYYY/MM/DD HH:MM:SS " and the zone as it stands.
  char local[20] = {year[0], year[1], year[2], year[3], '/', month[0], month[1], '/', day[0], day[1], ' '};
  std::copy_n(time.data(), 8, local + 11);
  local[19] = ' ';
  local_date.assign(local, sizeof local).append(zone);
  // "YYYY/MM/DD HH:MM:SS" in Japan, and "YY/MM/DD" of it for the title.
  char jst[19];
  std::copy_n(local, 8, jst);
  jst[8] = jst_day[0];
  jst[9] = jst_day[1];
  jst[10] = ' ';
  jst[11] = jst_hour[0];
  jst[12] = jst_hour[1];
  std::copy_n(time.data() + 2, 6, jst + 13);
  jst_date.assign(jst, sizeof jst);
  title_date.assign(jst + 2, 8);
  return true;
}

}  // namespace

SpaceSplit split_at_space(std::string_view source) {
  const std::size_t space = source.find(' ');
  if (space == std::string_view::npos) return {source, {}};
  return {source.substr(0, space), source.substr(space + 1)};
}

SjisString ZERONUM(std::string_view text) {
  return byte_right("00" + trim_leading_spaces(text), 2);
}

int MDAY(int month, double year) {
  if (month < 1 || month > 12) raise_failure(error::illegal_argument);
  // No century rule: 1900 and 2100 have a 29 February here.
  const bool leap = std::fmod(std::round(year), 4.0) == 0;
  return days_of_month[month - 1] + (month == 2 && leap ? 1 : 0);
}

DateFields normalise_date(std::string_view value, DateReports& reports) {
  DateFields fields;
  normalise_date(value, reports, fields.local_date, fields.jst_date, fields.title_date);
  return fields;
}

void normalise_date(std::string_view value, DateReports& reports, SjisString& local_date, SjisString& jst_date,
                    SjisString& title_date) {
  if (normalise_common_date(value, local_date, jst_date, title_date)) return;
  date_detail::normalise_date_in_general(value, reports, local_date, jst_date, title_date);
}

void date_detail::normalise_date_in_general(std::string_view value, DateReports& reports, SjisString& local_date,
                                            SjisString& jst_date, SjisString& title_date) {
  // Weekday, comma and the byte after the comma go. An empty value, or one
  // whose comma is its last byte, has nothing left: it goes on as "Fri, "
  // does, and the fields are built from the empty parts.
  const int comma = byte_find(1, value, ",");
  if (!has_weekday(value, comma)) reports.doubtful_date(DateDoubt::no_weekday, value);
  const auto keep = static_cast<std::size_t>(std::max(0, byte_length(value) - comma - 1));
  const std::string_view rest = skip_leading_spaces(value.substr(value.size() - keep));

  auto [day_text, after_day] = split_at_space(rest);
  CalendarDate date;
  date.day = padded_day(trim_leading_spaces(day_text));

  auto [month_text, after_month] = split_at_space(after_day);
  const SjisString month_name = trim_leading_spaces(month_text);
  date.month = SjisString(month_number(month_name));
  if (date.month == unknown_month_number) {
    reports.unknown_month(month_name);
    reports.doubtful_date(DateDoubt::unknown_month, month_name);
  }

  auto [year_text, after_year] = split_at_space(after_month);
  date.year = SjisString(year_text);
  if (date.year.size() == 2) date.year.insert(0, date.year.front() == '9' ? "19" : "20");

  auto [time, zone_text] = split_at_space(after_year);
  if (!is_readable_date(trim_leading_spaces(day_text), year_text, time))
    reports.doubtful_date(DateDoubt::unreadable, value);

  join_date(date.year, date.month, date.day, local_date);
  local_date.append(" ").append(time).append(" ").append(zone_text);

  SjisString zone = trim_leading_spaces(zone_text);
  if (zone.size() < 2) zone = SjisString(assumed_zone);
  const SjisString token = byte_left(zone, 3);
  float offset = jst_offset;
  if (token.front() == '+' || token.front() == '-') {
    // Only the sign and the hour digits: the minutes of +0530 are dropped.
    offset = static_cast<float>(text_to_number(token));
  } else {
    const SjisString key = ascii_upper(token);
    if (!zone_offset(key, offset)) {
      offset = jst_offset;
      reports.unknown_zone(key);
      reports.doubtful_date(DateDoubt::unknown_zone, zone);
    }
  }

  float hour = static_cast<float>(text_to_number(byte_left(time, 2)) - offset + jst_offset);
  if (hour < 0) {
    hour = hour + 24;
    previous_day(date);
  } else if (hour > 23) {
    hour = hour - 24;
    next_day(date);
  }

  join_date(date.year, date.month, date.day, jst_date);
  jst_date.append(" ").append(shifted_time(time, hour));
  join_date(byte_right(date.year, 2), date.month, date.day, title_date);
}

}  // namespace mail2ren
