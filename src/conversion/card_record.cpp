#include "conversion/card_record.h"

#include <algorithm>

#include "text/chars.h"
#include "text/failure.h"
#include "text/fields.h"

namespace mail2ren {

namespace {

constexpr std::string_view tag_to = "  \x81\x97to";                                // "  ＠to"
constexpr std::string_view tag_from = "  \x81\x97\x66rom";                         // "  ＠from"
constexpr std::string_view tag_sender = "\x81\x97sender";                          // "＠sender"
constexpr std::string_view tag_id = "\x81\x97id";                                  // "＠id"
constexpr std::string_view tag_refer = "\x81\x97refer";                            // "＠refer"
constexpr std::string_view tag_cc = "  \x81\x97\x63\x63";                          // "  ＠cc"
constexpr std::string_view tag_marked = "marked@";                                 // ends in a single-byte "@"
constexpr std::string_view tag_subject = "\x81\x97subject";                        // "＠subject"
constexpr std::string_view tag_local_date = "\x81\x97\x8C\xBB\x92n\x8E\x9E\x8A\xD4";  // "＠現地時間"
constexpr std::string_view tag_time = "\x81\x97time";                              // "＠time"
constexpr std::string_view open_keywords = "\x81\xA5";                             // "▼"
constexpr std::string_view close_keywords = "\x81\xA3";                            // "▲"

constexpr int subject_width = 35;
constexpr int name_width = 17;

// The subject always fills its 35 bytes so that the name fields of all
// records line up. CUTS looks at no more than width + 1 bytes, so padding or
// cutting the subject to 36 bytes gives the same field as padding it with 39
// spaces, without copying a long subject.
SjisString subject_field(std::string_view subject) {
  SjisString padded(subject.substr(0, std::min<std::size_t>(subject.size(), subject_width + 1)));
  padded.resize(subject_width + 1, ' ');
  return CUTS(padded, subject_width);
}

// The display name before the first "<" (a character search, so a "<" hidden
// in a double-byte character does not count), or the whole value when the
// From line holds no "<".
SjisString name_field(std::string_view from) {
  int p = char_find(1, from, "<");
  if (p > 0) return CUTS(UNQUOTE(char_left(from, p - 1)), name_width);
  return CUTS(from, name_width);
}

std::string_view comma_before(std::string_view field) { return field.empty() ? "" : ","; }

// The keyword as the keyword list shows it: without the two spaces that end
// every keyword the conversion makes (the normaliser's, or the default of a
// mail without subject). A shorter keyword was not made by the conversion and
// is refused as an illegal argument.
std::string_view keyword_shown(std::string_view keyword) {
  constexpr std::size_t closing_spaces = 2;
  if (keyword.size() < closing_spaces) raise_failure(error::illegal_argument);
  keyword.remove_suffix(closing_spaces);
  return keyword;
}

}  // namespace

SjisString title_text(const HeaderRecord& record) {
  SjisString title;
  title.reserve(1 + 8 + 1 + subject_width + 1 + name_width);
  title += record.marked.empty() ? ' ' : 'm';
  title += record.title_date;
  title += ' ';
  title += subject_field(record.subject);
  title += ' ';
  title += name_field(record.from);
  return title;
}

void write_record_head(const HeaderRecord& record, LineSink& sink) {
  sink.write_line({"#S"});
  sink.write_line({"#T", title_text(record)});

  if (!record.to.empty()) sink.write_line({"#K", record.to, tag_to});
  if (!record.from.empty()) sink.write_line({"#K", record.from, tag_from});
  if (!record.sender.empty()) sink.write_line({"#K", record.sender, tag_sender});
  if (!record.message_id.empty()) sink.write_line({"#K", record.message_id, tag_id});
  if (!record.references.empty()) sink.write_line({"#K", record.references, tag_refer});
  if (!record.cc.empty()) sink.write_line({"#K", record.cc, tag_cc});
  if (!record.marked.empty()) sink.write_line({"#K", tag_marked});
  if (!record.subject_keyword.empty()) sink.write_line({"#K", record.subject_keyword, tag_subject});
  if (!record.local_date.empty()) sink.write_line({"#K", record.local_date, tag_local_date});
  if (!record.jst_date.empty()) sink.write_line({"#K", record.jst_date, tag_time});

  if (!record.sender.empty()) sink.write_line({"Sender : ", record.sender});
  if (!record.from.empty()) sink.write_line({"From   : ", record.from});
  // Sender stands in for To: a mail sent on someone's behalf shows who sent it.
  if (record.sender.empty() && !record.to.empty()) sink.write_line({"To     : ", record.to});
  if (!record.subject.empty()) sink.write_line({"Subject: ", record.subject});

  sink.write_line({open_keywords, keyword_shown(record.subject_keyword), comma_before(record.message_id),
                   record.message_id, comma_before(record.references), record.references, close_keywords});
  sink.write_line({});
}

void write_record_tail(LineSink& sink) {
  sink.write_line({"#E"});
  sink.write_line({});
}

}  // namespace mail2ren
