#pragma once
// The Date header taken apart with plain text operations and moved to Japan
// Standard Time, nine hours ahead of universal time.

#include <string_view>

#include "text/bytes.h"

namespace mail2ren {

struct DateFields {
  SjisString local_date;  ///< year/month/day time zone, as sent
  SjisString jst_date;    ///< YYYY/MM/DD HH:MM:SS in JST
  SjisString title_date;  ///< YY/MM/DD in JST
};

/// Why a card's date may differ from what the Date header says.
enum class DateDoubt {
  no_weekday,     ///< nothing that reads as a weekday before a comma: the parts shift
  unknown_month,  ///< a month name outside the month table: month "00"
  unknown_zone,   ///< a zone outside the zone table: taken as JST
  unreadable,     ///< the day, year or time is not in the form of a date
};

/// Where the normaliser's two console reports go, and its doubts.
class DateReports {
 public:
  virtual ~DateReports() = default;
  /// A month name outside the month table ("error month " + name).
  virtual void unknown_month(std::string_view name) = 0;
  /// A zone key outside the zone table; the zone counts as JST.
  virtual void unknown_zone(std::string_view key) = 0;
  /// Each doubt about the value, with what it concerns: the value itself
  /// (no_weekday, unreadable), the month name, or the whole zone as written
  /// (the key of unknown_zone is only its first three bytes). The
  /// conversion shows none of them.
  virtual void doubtful_date(DateDoubt /*doubt*/, std::string_view /*text*/) {}
};

/// Never raises an error, whatever the bytes of `value`.
DateFields normalise_date(std::string_view value, DateReports& reports);
/// The same fields written over the three strings, which keep their room:
/// the conversion reads a date for every mail.
void normalise_date(std::string_view value, DateReports& reports, SjisString& local_date, SjisString& jst_date,
                    SjisString& title_date);

namespace date_detail {
/// normalise_date without its shortcut for the common form of a date, which
/// must always give what this gives.
void normalise_date_in_general(std::string_view value, DateReports& reports, SjisString& local_date,
                               SjisString& jst_date, SjisString& title_date);
}  // namespace date_detail

/// A text split at its first half-width space; both parts view the text.
struct SpaceSplit {
  std::string_view head;  ///< the bytes before the space; all of the text when it has none
  std::string_view rest;  ///< the bytes after the space; empty when it has none
};
/// Splits source at its first half-width space.
SpaceSplit split_at_space(std::string_view source);
/// The last two bytes of "00" + the number text without its leading spaces.
SjisString ZERONUM(std::string_view text);
/// Days of month (1..12) in year; February has 29 in every year divisible by 4.
int MDAY(int month, double year);

}  // namespace mail2ren
