#include "conversion/convert_folder.h"

#include "conversion/body_filter.h"
#include "conversion/card_record.h"
#include "conversion/header_reader.h"
#include "conversion/header_record.h"
#include "console/in_place_counter.h"
#include "platform/stop_signals.h"
#include "text/display.h"
#include "text/failure.h"

namespace mail2ren {
namespace {

constexpr std::string_view eof_notice = "^z";
constexpr std::string_view month_report = "error month ";
constexpr std::string_view zone_report =  // 未登録時刻コード日本時扱い:番号
    "\x96\xA2\x93o\x98^\x8E\x9E\x8D\x8F\x83R\x81[\x83h\x93\xFA\x96{\x8E\x9E\x88\xB5\x82\xA2:\x94\xD4\x8D\x86";

/// The date normaliser's reports, continuing the line of the mail counter.
class ConsoleDateReports final : public DateReports {
 public:
  ConsoleDateReports(Console& console, Progress& counter) : console_(console), counter_(counter) {}

  void unknown_month(std::string_view name) override {
    counter_.show();
    console_.console_print(SjisString(month_report) + shown_mail_bytes(name), true);
  }

  void unknown_zone(std::string_view key) override {
    counter_.show();
    console_.console_tab(10);
    console_.console_print(zone_report);
    console_.console_print_number(counter_.value());
    console_.console_print(" ");
    console_.console_print(shown_mail_bytes(key), true);
  }

 private:
  Console& console_;
  Progress& counter_;
};

/// The body lines, filtered, up to the end of the message file.
void write_body(LineReader& message, CardWriter& cards, Console& console, Progress& counter) {
  auto write_body_line = [&](std::string_view line) {
    if (!body_filter_may_change(line)) {
      cards.write_line({line});
      return;
    }
    FilteredLine body = filter_body_line(line);
    if (body.cut_at_eof_mark) {
      counter.show();
      console.console_tab(20);
      console.console_print(eof_notice, true);
    }
    cards.write_line({body.text});
  };
  while (!message.at_end()) {
    // Most body lines pass the filter unchanged: they go to the card file in
    // runs, straight from the read block.
    message.copy_text_lines(
        cards.file(), [](std::string_view line) { return !body_filter_may_change(line); },
        [](std::string_view line) { return !body_filter_may_change_without_26(line); }, directive_start);
    if (message.at_end()) break;
    write_body_line(message.read_text_line_view());
  }
  // The reading rule stops with one byte unread. When that byte is text, it
  // is the mail's last line, and a card without it would lose it for good
  // once the purge deletes the mail; a CR, LF, NUL or final 26 there ends a
  // line or is nothing, and is left as the rule leaves it.
  if (!message.at_end_exactly()) {
    std::string_view last = message.read_text_line_view();
    if (!last.empty() && last != "\n") write_body_line(last);
  }
}

/// Header phase, record head, body phase and record tail of one mail;
/// false when `takes` refuses it once its header is read, and nothing of it
/// is written.
bool convert_mail(LineReader& message, HeaderRecord& record, std::string_view folder_title, DateReports& reports,
                  CardWriter& cards, Console& console, Progress& counter, const MailFilter& takes) {
  // A file that ends before the header's empty line raises 54 here, on the
  // line after its last, before anything of this mail has been written.
  if (!read_header(message, record, folder_title, reports))
    raise_failure_at(error::read_past_end, message.name(), message.lines_read() + 1);
  if (record.subject.empty()) {
    record.subject_keyword = "  ";
    record.subject = "  ";
  }
  if (takes && !takes(record)) return false;
  // A failure from the record's first line to its last leaves the card file
  // ending with the record before.
  try {
    write_record_head(record, cards);
    write_body(message, cards, console, counter);
    write_record_tail(cards);
  } catch (...) {
    cards.drop_record();
    throw;
  }
  cards.end_record();
  return true;
}

}  // namespace

ConvertedMails convert_folder(Console& console, MailList& mails, CardWriter& cards, std::string_view folder_title) {
  InPlaceCounter counter(console);
  return convert_folder(console, mails, cards, folder_title, counter);
}

ConvertedMails convert_folder(Console& console, MailList& mails, CardWriter& cards, std::string_view folder_title,
                              Progress& counter, const MailFilter& takes, std::unique_ptr<File> spill) {
  ConsoleDateReports reports(console, counter);
  ConvertedMails converted(std::move(spill));

  // One record for all mails: its strings are not made anew for each.
  HeaderRecord record;
  while (!mails.at_end()) {
    check_stop_signal();
    counter.advance();
    ListedMail mail = mails.next_mail();
    record.clear();
    if (mail.marked) record.marked = marked_value;
    const FileIdentity read_from = mail.message.identity_when_opened();
    bool taken = false;
    try {
      taken = convert_mail(mail.message, record, folder_title, reports, cards, console, counter, takes);
    } catch (Failure& failure) {
      // A value of the mail that cannot be taken is found on the line just
      // read; a failure of the files themselves already knows its line.
      failure.locate(mail.message.name(), mail.message.lines_read());
      throw;
    }
    mail.message.close();
    if (taken) converted.add(mail.name, read_from);
  }
  counter.finish();
  return converted;
}

}  // namespace mail2ren
