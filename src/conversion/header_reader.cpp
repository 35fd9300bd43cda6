#include "conversion/header_reader.h"

#include <algorithm>
#include <array>
#include <utility>

#include "conversion/subject_normaliser.h"
#include "text/bytes.h"
#include "text/fields.h"

namespace mail2ren {

namespace {

enum class HeaderName { none, date, to, subject, from, sender, message_id, references, cc };

// Names compare whole and case-sensitive: "Message-ID", "CC" and "Subject "
// are other names and must stay unrecognised.
HeaderName recognise(std::string_view name) {
  if (name == "Date") return HeaderName::date;
  if (name == "To") return HeaderName::to;
  if (name == "Subject") return HeaderName::subject;
  if (name == "From") return HeaderName::from;
  if (name == "Sender") return HeaderName::sender;
  if (name == "Message-Id") return HeaderName::message_id;
  if (name == "References" || name == "In-Reply-To") return HeaderName::references;
  if (name == "Cc") return HeaderName::cc;
  return HeaderName::none;
}

// The first bytes of the names that recognise() knows, as a table: every
// header line of every mail is looked up here.
constexpr std::string_view recognised_first_bytes = "DTSFMRIC";
constexpr auto recognised_first = [] {
  std::array<bool, 256> table{};
  for (char c : recognised_first_bytes) table[static_cast<unsigned char>(c)] = true;
  return table;
}();

// Up to and including the first ">", so only the first of several identifiers
// stays; then a plain 54-byte cut. Without ">" nothing is kept.
std::string_view first_identifier(std::string_view value) {
  std::size_t close = value.find('>');
  if (close == std::string_view::npos) return {};
  return value.substr(0, std::min<std::size_t>(close + 1, 54));
}

}  // namespace

void read_header_line(std::string_view line, HeaderRecord& record, std::string_view folder_title,
                      DateReports& reports) {
  // Continuation lines and most others (X-..., Mime-Version) begin with a
  // byte that no recognised name begins with: they are passed over before
  // their colon is looked for.
  if (line.empty() || !recognised_first[static_cast<unsigned char>(line.front())]) return;
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  HeaderName name = recognise(line.substr(0, colon));
  // Most header lines (Received, X-...) are not recognised: return before
  // building a value for them.
  if (name == HeaderName::none) return;

  // Later colons belong to the value. The values are copied into the
  // record's own strings, which keep their room from one mail to the next.
  const std::string_view value = skip_leading_spaces(line.substr(colon + 1));

  switch (name) {
    case HeaderName::date:
      normalise_date(value, reports, record.local_date, record.jst_date, record.title_date);
      break;
    case HeaderName::to:
      assign_cut(record.to, value, 60);
      break;
    case HeaderName::subject:
      normalise_subject(value, folder_title, record.subject_keyword);
      record.subject.assign(value);
      break;
    case HeaderName::from:
      record.from.assign(value);
      break;
    case HeaderName::sender:
      record.sender.assign(value);
      break;
    case HeaderName::message_id:
      record.message_id.assign(first_identifier(value));
      break;
    case HeaderName::references:
      record.references.assign(first_identifier(value));
      break;
    case HeaderName::cc:
      assign_cut(record.cc, value, 55);
      break;
    case HeaderName::none:
      break;
  }
}

bool read_header(LineReader& message, HeaderRecord& record, std::string_view folder_title, DateReports& reports) {
  while (!message.at_end_exactly()) {
    std::string_view line = message.read_text_line_view();
    int length = byte_length(line);
    if (length == 0) return true;
    if (length > 2) read_header_line(line, record, folder_title, reports);
  }
  return false;
}

}  // namespace mail2ren
