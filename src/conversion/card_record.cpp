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

// The title's fields, as views of the record and of a few bytes of their
// own: a title is made for every mail, and its pieces go to the card as
// they stand.
class TitleFields {
 public:
  explicit TitleFields(const HeaderRecord& record) {
    // The subject always fills its 35 bytes so that the name fields of all
    // records line up. CUTS looks at no more than width + 1 bytes, so
    // padding or cutting the subject to 36 bytes gives the same field as
    // padding it with 39 spaces, without copying a long subject.
    const std::string_view subject = record.subject;
    const std::size_t taken = std::min<std::size_t>(subject.size(), subject_width + 1);
    std::copy_n(subject.data(), taken, padded_);
    std::fill(padded_ + taken, padded_ + subject_width + 1, ' ');
    subject_ = cut_to_width(std::string_view(padded_, subject_width + 1), subject_width);

    // The display name before the first "<" (a character search, so a "<"
    // hidden in a double-byte character does not count), or the whole value
    // when the From line holds no "<".
    const int p = char_find(1, record.from, "<");
    if (p > 0) {
      unquoted_ = UNQUOTE(char_left(record.from, p - 1));
      name_ = cut_to_width(unquoted_, name_width);
    } else {
      name_ = cut_to_width(record.from, name_width);
    }
    mark_ = record.marked.empty() ? " " : "m";
  }
  TitleFields(const TitleFields&) = delete;
  TitleFields& operator=(const TitleFields&) = delete;

  /// Mark byte, title date, subject field of 35 bytes, name field of at most 17.
  void write(const HeaderRecord& record, LineSink& sink) const {
    sink.write_line({"#T", mark_, record.title_date, " ", subject_.kept, space(subject_), " ", name_.kept,
                     space(name_)});
  }
  SjisString text(const HeaderRecord& record) const {
    SjisString title;
    title.reserve(1 + record.title_date.size() + 1 + subject_width + 1 + name_width);
    for (std::string_view piece : {mark_, std::string_view(record.title_date), std::string_view(" "), subject_.kept,
                                   space(subject_), std::string_view(" "), name_.kept, space(name_)})
      title += piece;
    return title;
  }

 private:
  static std::string_view space(const WidthCut& cut) { return cut.space ? " " : ""; }

  char padded_[subject_width + 1];
  WidthCut subject_;
  SjisString unquoted_;
  WidthCut name_;
  std::string_view mark_;
};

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

SjisString title_text(const HeaderRecord& record) { return TitleFields(record).text(record); }

void write_record_head(const HeaderRecord& record, LineSink& sink) {
  sink.write_line({"#S"});
  TitleFields(record).write(record, sink);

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
