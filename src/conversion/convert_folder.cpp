#include "conversion/convert_folder.h"

#include "conversion/body_filter.h"
#include "conversion/card_record.h"
#include "conversion/header_reader.h"
#include "conversion/header_record.h"
#include "text/bytes.h"
#include "text/failure.h"
#include "console/in_place_counter.h"
#include "platform/stop_signals.h"

namespace mail2ren {
namespace {

constexpr std::string_view message_extension = ".wml";
constexpr std::string_view eof_notice = "^z";
constexpr std::string_view month_report = "error month ";
constexpr std::string_view zone_report =  // 未登録時刻コード日本時扱い:番号
    "\x96\xA2\x93o\x98^\x8E\x9E\x8D\x8F\x83R\x81[\x83h\x93\xFA\x96{\x8E\x9E\x88\xB5\x82\xA2:\x94\xD4\x8D\x86";

/// The date normaliser's reports, continuing the line of the mail counter.
class ConsoleDateReports final : public DateReports {
 public:
  ConsoleDateReports(Console& console, InPlaceCounter& counter) : console_(console), counter_(counter) {}

  void unknown_month(std::string_view name) override {
    counter_.show();
    console_.console_print(SjisString(month_report) + SjisString(name), true);
  }

  void unknown_zone(std::string_view key) override {
    counter_.show();
    console_.console_tab(10);
    console_.console_print(zone_report);
    console_.console_print_number(counter_.value());
    console_.console_print(" ");
    console_.console_print(key, true);
  }

 private:
  Console& console_;
  InPlaceCounter& counter_;
};

class TargetSink final : public LineSink {
 public:
  TargetSink(LineFiles& files, int number) : files_(files), number_(number) {}
  void write_line(std::initializer_list<std::string_view> items) override {
    files_.write_text_line(number_, items, true);
  }

 private:
  LineFiles& files_;
  int number_;
};

/// Header phase, record head, body phase and record tail of one mail.
void convert_mail(LineFiles& files, const FolderFiles& numbers, HeaderRecord& record, std::string_view folder_title,
                  DateReports& reports, LineSink& sink, Console& console, InPlaceCounter& counter) {
  const int message = numbers.message;
  // Lines of 1 or 2 bytes are passed over; the first empty line ends the
  // header. A file that ends before it raises 54 here, before anything of
  // this mail has been written.
  for (;;) {
    std::string_view line = files.read_text_line_view(message);
    int length = byte_length(line);
    if (length == 0) break;
    if (length > 2) read_header_line(line, record, folder_title, reports);
  }
  if (record.subject.empty()) {
    record.subject_keyword = "  ";
    record.subject = "  ";
  }
  write_record_head(record, sink);
  while (!files.at_end(message)) {
    // Most body lines pass the filter unchanged: they go to the card file in
    // runs, straight from the read block.
    files.copy_text_lines(message, numbers.target, [](std::string_view line) { return !body_filter_may_change(line); });
    if (files.at_end(message)) break;
    std::string_view line = files.read_text_line_view(message);
    if (!body_filter_may_change(line)) {
      sink.write_line({line});
      continue;
    }
    FilteredLine body = filter_body_line(line);
    if (body.cut_at_eof_mark) {
      counter.show();
      console.console_tab(20);
      console.console_print(eof_notice, true);
    }
    sink.write_line({body.text});
  }
  write_record_tail(sink);
}

}  // namespace

SjisString message_name_of(std::string_view entry) {
  int p = byte_find(1, entry, "=");
  SjisString name = byte_left(entry, p - 1);  // no "=": a count of -1 raises 5
  // A name with a directory part could make the conversion read, and a
  // purge delete, a file outside the mailbox directory.
  if (!is_bare_file_name(name)) raise_failure(error::bad_file_name, name);
  return name;
}

void convert_folder(Console& console, LineFiles& files, const FolderFiles& numbers,
                    std::string_view folder_title, ConvertedMails& converted) {
  InPlaceCounter counter(console);
  ConsoleDateReports reports(console, counter);
  TargetSink sink(files, numbers.target);
  HeaderRecord record;
  converted.clear();

  while (!files.at_end(numbers.box)) {
    check_stop_signal();
    counter.advance();
    record = HeaderRecord{};
    SjisString entry = files.read_text_line(numbers.box);
    SjisString name = message_name_of(entry);
    if (byte_mid(entry, byte_length(name) + 2, 1) == "C") record.marked = marked_value;

    files.open_for_reading(numbers.message,
                           SjisString(numbers.mailbox_directory) + name + SjisString(message_extension));
    convert_mail(files, numbers, record, folder_title, reports, sink, console, counter);
    files.close_file(numbers.message);
    converted.add(name);
  }
  counter.show();
  converted.seal();
  files.close_all_files();
}

}  // namespace mail2ren
