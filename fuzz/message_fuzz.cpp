// One arbitrary message file through the whole conversion (header reader,
// subject and date normalisers, body filter, record writer), by
// convert_folder on a one-entry box file. The card file is checked against
// a record worked out from the message by the format's own rules, and for
// properties that hold for every record.
//
// Input: one control byte (bit 0: the entry is marked; bits 1-2: the folder
// title, one of the list-tag folders or not), then the message file.

#include <cstdint>
#include <ctime>
#include <string>

#include "conversion/convert_folder.h"
#include "conversion/date_normaliser.h"
#include "conversion/subject_normaliser.h"
#include "fuzz_support.h"
#include "store/box_reader.h"
#include "support/memory_file_system.h"
#include "console/console.h"
#include "text/failure.h"

using namespace mail2ren;
using namespace mail2ren::fuzz;


namespace {

const char* const titles[] = {"inbox", "fpr", "ariadnet", "almail"};
const std::string marked_text = "\x81\x97MARKED";
const std::string at = "\x81\x97";  // ＠

class QuietReports final : public DateReports {
 public:
  void unknown_month(std::string_view) override {}
  void unknown_zone(std::string_view) override {}
};

/// The header values as the header reader is to keep them.
struct Expected {
  std::string to, from, sender, message_id, references, cc, subject;
  bool has_subject = false;
  std::optional<std::string> date;  // the last Date value
};

std::string up_to_first_angle(std::string_view value) {
  std::size_t p = value.find('>');
  if (p == std::string_view::npos) return {};
  return std::string(value.substr(0, std::min<std::size_t>(p + 1, 54)));
}

/// The header recognition written a second time on purpose: it is what the
/// program's own (read_header_line in src/conversion/header_reader.cpp) is
/// checked against, so it must not call it. Keep the two together: a name,
/// a cut or a rule changed there is changed here in the same commit.
void take_header_line(const std::string& line, Expected& e) {
  std::size_t colon = line.find(':');
  if (colon == std::string::npos) return;
  std::string_view name = std::string_view(line).substr(0, colon);
  std::string value(without_leading_spaces(std::string_view(line).substr(colon + 1)));
  if (name == "Date") e.date = value;
  else if (name == "To") e.to = reference_cuts(value, 60);
  else if (name == "Subject") e.subject = value, e.has_subject = true;
  else if (name == "From") e.from = value;
  else if (name == "Sender") e.sender = value;
  else if (name == "Message-Id") e.message_id = up_to_first_angle(value);
  else if (name == "References" || name == "In-Reply-To") e.references = up_to_first_angle(value);
  else if (name == "Cc") e.cc = reference_cuts(value, 55);
}

/// The name field of the title: the display name before the first "<"
/// without quotes, or the start of the From value.
std::string name_field(const std::string& from) {
  std::vector<std::size_t> starts = character_starts(from);
  for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
    if (from.compare(starts[k], starts[k + 1] - starts[k], "<") == 0)
      return reference_cuts(reference_unquote(std::string_view(from).substr(0, starts[k])), 17);
  }
  return reference_cuts(from, 17);
}

/// The body line filter's rules. A line cut at an end-of-file mark is
/// tested for a directive as well (the program's choice: "#T" left before a
/// mark would otherwise reach the card database as a title directive).
std::string filtered(std::string line, bool& cut) {
  std::vector<std::size_t> starts = character_starts(line);
  cut = false;
  for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
    if (starts[k + 1] - starts[k] == 1 && line[starts[k]] == 26) {
      cut = true;
      line.resize(starts[k]);
      break;
    }
  }
  if (line.size() < 2 || line[0] != '#' || lead_byte(static_cast<unsigned char>(line[1]))) return line;
  char c = line[1];
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (std::string_view("WTFKABE").find(c) != std::string_view::npos) return "'" + line;
  return line;
}

bool digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

int number(std::string_view s) { return std::stoi(std::string(s)); }

/// For a date in the usual mail form with a four-digit year of 1901..2099
/// and a whole-hour zone, the JST moment as YYYY/MM/DD HH:MM:SS worked out
/// with the C library's calendar; nothing for any other value.
std::optional<std::string> jst_of_well_formed(std::string_view v) {
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  struct Zone {
    const char* name;
    int hours;
  };
  static const Zone zones[] = {{"GMT", 0},  {"UT", 0},   {"EST", -5}, {"EDT", -4}, {"CST", -6},
                               {"CDT", -5}, {"MST", -7}, {"MDT", -6}, {"PST", -8}, {"PDT", -7},
                               {"JST", 9},  {"CET", 1}};
  // "Www, D Mon YYYY HH:MM:SS ZONE"
  if (v.size() < 5 || v.substr(0, 3).find(',') != std::string_view::npos || v[3] != ',' || v[4] != ' ')
    return std::nullopt;
  v.remove_prefix(5);
  auto word = [&v]() {
    std::size_t p = v.find(' ');
    std::string_view w = v.substr(0, p);
    v = p == std::string_view::npos ? std::string_view() : v.substr(p + 1);
    return w;
  };
  std::string_view day = word(), month = word(), year = word(), time = word(), zone = v;
  if (!digits(day) || day.size() > 2 || !digits(year) || year.size() != 4 || time.size() != 8) return std::nullopt;
  if (!digits(time.substr(0, 2)) || time[2] != ':' || !digits(time.substr(3, 2)) || time[5] != ':' ||
      !digits(time.substr(6, 2)))
    return std::nullopt;
  int m = 0;
  for (int i = 0; i < 12; ++i)
    if (month == months[i]) m = i + 1;
  int y = number(year), d = number(day), hh = number(time.substr(0, 2)), mm = number(time.substr(3, 2)),
      ss = number(time.substr(6, 2));
  static const int mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 0 || y < 1901 || y > 2099 || d < 1 || d > mdays[m - 1] + (m == 2 && y % 4 == 0) || hh > 23 || mm > 59 ||
      ss > 59)
    return std::nullopt;
  std::optional<int> offset;
  if (zone.size() == 5 && (zone[0] == '+' || zone[0] == '-') && digits(zone.substr(1))) {
    int h = number(zone.substr(1, 2));
    if (h > 14) return std::nullopt;
    offset = zone[0] == '-' ? -h : h;
  } else {
    for (const Zone& z : zones)
      if (zone == z.name) offset = z.hours;
  }
  if (!offset) return std::nullopt;
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = m - 1;
  t.tm_mday = d;
  t.tm_hour = hh;
  t.tm_min = mm;
  t.tm_sec = ss;
  std::time_t utc = timegm(&t) - static_cast<std::time_t>(*offset) * 3600 + 9 * 3600;
  std::tm j{};
  gmtime_r(&utc, &j);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", j.tm_year + 1900, j.tm_mon + 1, j.tm_mday, j.tm_hour,
                j.tm_min, j.tm_sec);
  return std::string(buf);
}

/// Properties of every card file, whatever the record holds.
void check_card_shape(const std::string& card, const std::string& mail) {
  FUZZ_CHECK(card.rfind("#S\r\n#T", 0) == 0);
  FUZZ_CHECK(card.size() >= 8 && card.compare(card.size() - 6, 6, "#E\r\n\r\n") == 0);
  for (std::size_t i = 0; i < card.size(); ++i) {
    // A CR only ever stands in a line end; NUL never reaches the card.
    if (card[i] == '\r') FUZZ_CHECK(i + 1 < card.size() && card[i + 1] == '\n');
    FUZZ_CHECK(card[i] != '\0');
  }
  // The copied values hold only bytes of the message (a CUTS space aside),
  // in the order they stand there once the dropped NUL bytes are gone.
  std::string text;
  for (char c : mail)
    if (c != '\0') text.push_back(c);
  static const char* const copied_tags[] = {"  \x81\x97to", "  \x81\x97" "from", "\x81\x97sender",
                                            "\x81\x97id", "\x81\x97refer", "  \x81\x97" "cc"};
  for (std::size_t p = 0; (p = card.find("\r\n#K", p)) != std::string::npos;) {
    p += 4;
    std::string_view line(card.data() + p, card.find("\r\n", p) - p);
    for (const char* tag : copied_tags) {
      std::string_view t(tag);
      if (line.size() >= t.size() && line.substr(line.size() - t.size()) == t) {
        std::string_view value = line.substr(0, line.size() - t.size());
        if (!value.empty() && value.back() == ' ') value.remove_suffix(1);
        FUZZ_CHECK(text.find(value) != std::string::npos);
        break;
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool marked = data[0] & 1;
  const std::string title = titles[(data[0] >> 1) & 3];
  const std::string mail(reinterpret_cast<const char*>(data + 1), size - 1);

  mail2ren::testing::MemoryFileSystem fs;
  fs.write("mailbox/m.wml", mail);
  fs.write("mailbox/in.box", std::string("[Box]\r\nTitle=x\r\n[Mails]\r\nm=") + (marked ? "C" : "R") + "\r\n");

  ScriptedTerminal terminal;
  Console console(terminal);
  LineFiles files(fs);
  int failure = 0;
  ConvertedMails converted;
  try {
    BoxReader box(files, Folder{"in.box", title});
    FUZZ_CHECK(box.seek_mail_list());
    CardWriter cards(files.open_for_writing(".\\out.ren"));
    converted = convert_folder(console, box, cards, title);
  } catch (const Failure& f) {
    failure = f.number();
  }
  const std::string card = fs.read("out.ren").value_or("<missing>");

  // The message by the rules: header lines up to the first empty line, then
  // the body lines of an at_end loop.
  ReferenceReader reader(mail);
  Expected e;
  bool header_ended = false;
  while (std::optional<std::string> line = reader.read_line()) {
    if (line->empty()) {
      header_ended = true;
      break;
    }
    if (line->size() > 2) take_header_line(*line, e);
  }
  if (!header_ended) {
    // The file ends inside the header: 54, and nothing of the mail written.
    FUZZ_CHECK_EQ(failure, error::read_past_end);
    FUZZ_CHECK_EQ(card, std::string());
    return 0;
  }
  const std::string name = name_field(e.from);
  FUZZ_CHECK_EQ(failure, 0);
  FUZZ_CHECK_EQ(converted.size(), std::size_t{1});

  const std::string keyword = e.subject.empty() ? std::string("  ") : normalise_subject(e.subject, title);
  if (e.subject.empty()) e.subject = "  ";
  FUZZ_CHECK(keyword.size() >= 2 && keyword.size() <= 52 && keyword.compare(keyword.size() - 2, 2, "  ") == 0);
  QuietReports quiet;
  DateFields date;
  if (e.date) date = normalise_date(*e.date, quiet);

  std::string title_text = std::string(marked ? "m" : " ") + date.title_date + " " +
                           reference_cuts(e.subject + std::string(39, ' '), 35) + " " + name;
  check_card_shape(card, mail);
  // The title line as written: at most 63 bytes of title text for a
  // well-formed date, whose JST moment is the calendar's.
  const std::size_t title_end = card.find("\r\n", 4);
  const std::string written_title = title_end == std::string::npos ? std::string() : card.substr(6, title_end - 6);
  if (e.date) {
    if (std::optional<std::string> jst = jst_of_well_formed(*e.date)) {
      FUZZ_CHECK_EQ(date.jst_date, *jst);
      FUZZ_CHECK_EQ(date.title_date, jst->substr(2, 8));
      FUZZ_CHECK(written_title.size() <= 63);
      FUZZ_CHECK_EQ(written_title.substr(1, 8), jst->substr(2, 8));
    }
  }

  std::string expected = "#S\r\n#T" + title_text + "\r\n";
  auto line = [&expected](const std::string& text) { expected += text + "\r\n"; };
  if (!e.to.empty()) line("#K" + e.to + "  " + at + "to");
  if (!e.from.empty()) line("#K" + e.from + "  " + at + "from");
  if (!e.sender.empty()) line("#K" + e.sender + at + "sender");
  if (!e.message_id.empty()) line("#K" + e.message_id + at + "id");
  if (!e.references.empty()) line("#K" + e.references + at + "refer");
  if (!e.cc.empty()) line("#K" + e.cc + "  " + at + "cc");
  if (marked) line("#Kmarked@");
  line("#K" + keyword + at + "subject");
  if (!date.local_date.empty()) line("#K" + date.local_date + at + "\x8C\xBB\x92n\x8E\x9E\x8A\xD4");
  if (!date.jst_date.empty()) line("#K" + date.jst_date + at + "time");
  if (!e.sender.empty()) line("Sender : " + e.sender);
  if (!e.from.empty()) line("From   : " + e.from);
  if (e.sender.empty() && !e.to.empty()) line("To     : " + e.to);
  line("Subject: " + e.subject);
  line("\x81\xA5" + keyword.substr(0, keyword.size() - 2) + (e.message_id.empty() ? "" : "," + e.message_id) +
       (e.references.empty() ? "" : "," + e.references) + "\x81\xA3");
  line("");
  int cuts = 0;
  while (!reader.at_end()) {
    bool cut = false;
    line(filtered(*reader.read_line(), cut));
    cuts += cut;
  }
  // A lone last byte that the loop leaves unread is a line of its own,
  // unless it is a line end, a NUL or the end-of-file mark.
  if (!reader.at_end_exactly() && std::string_view("\r\n\0\x1a", 4).find(mail.back()) == std::string_view::npos) {
    bool cut = false;
    line(filtered(*reader.read_line(), cut));
    cuts += cut;
  }
  line("#E");
  line("");

  FUZZ_CHECK_EQ(card, expected);
  // Each line cut at an end-of-file mark is reported on the console (the
  // date reports, which repeat bytes of the mail, aside).
  if (e.date) return 0;
  int notices = 0;
  for (std::size_t p = 0; (p = terminal.output().find("^z\n", p)) != std::string::npos; ++p) ++notices;
  FUZZ_CHECK_EQ(notices, cuts);
  return 0;
}
