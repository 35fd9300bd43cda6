#include "conversion/card_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion/body_filter.h"
#include "conversion/header_reader.h"
#include "support/sjis.h"
#include "text/failure.h"

namespace mail2ren {
namespace {

using testing::sjis;

// The target file as the card database will read it: CR LF after each line.
class StringSink : public LineSink {
 public:
  void write_line(std::initializer_list<std::string_view> items) override {
    for (std::string_view item : items) text.append(item);
    text.append("\r\n");
  }
  std::string text;
};

class NoReports : public DateReports {
 public:
  void unknown_month(std::string_view name) override { ADD_FAILURE() << "month " << name; }
  void unknown_zone(std::string_view key) override { ADD_FAILURE() << "zone " << key; }
};

std::string crlf_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string head_of(const HeaderRecord& record) {
  StringSink sink;
  write_record_head(record, sink);
  return sink.text;
}

// What the conversion loop leaves in a record for a mail with no header lines.
HeaderRecord bare_record() {
  HeaderRecord record;
  record.subject = "  ";
  record.subject_keyword = "  ";
  return record;
}

// The title as title_text gives it; the "#T" line of the record head must
// hold the very same bytes.
std::string title_of(const HeaderRecord& record) {
  const std::string head = head_of(record);
  const std::size_t start = head.find("\r\n#T") + 4;
  const std::string written = head.substr(start, head.find("\r\n", start) - start);
  const std::string title = title_text(record);
  EXPECT_EQ(written, title);
  return title;
}

std::string padded(std::string subject) {
  subject.resize(35, ' ');
  return subject;
}

TEST(CardRecordTest, WorkedExampleComesOutByteForByte) {
  const std::vector<std::string> mail = {
      "Date: Fri, 4 Jul 1997 12:34:56 +0900",
      "From: Taro Yamada <taro-address>",
      "To: <hanako-address>",
      "Subject: Re: meeting",
      "Message-Id: <0042.taro>",
      "",
      "Hello Hanako,",
      "#Tomorrow at ten.",
      "",
      "Taro",
  };
  HeaderRecord record;
  record.marked = marked_value;  // the index entry is 0042=C
  NoReports reports;
  std::size_t n = 0;
  for (; !mail[n].empty(); ++n) {
    read_header_line(mail[n], record, "inbox", reports);
  }
  StringSink sink;
  write_record_head(record, sink);
  for (++n; n < mail.size(); ++n) sink.write_line({filter_body_line(mail[n]).text});
  write_record_tail(sink);

  EXPECT_EQ(sink.text, crlf_lines({
                           "#S",
                           "#Tm97/07/04 Re: meeting                         Taro Yamada ",
                           "#K<hanako-address>" + sjis("  ＠to"),
                           "#KTaro Yamada <taro-address>" + sjis("  ＠from"),
                           "#K<0042.taro>" + sjis("＠id"),
                           "#Kmarked@",
                           "#Kmeeting" + sjis("  ＠subject"),
                           "#K1997/07/04 12:34:56 +0900" + sjis("＠現地時間"),
                           "#K1997/07/04 12:34:56" + sjis("＠time"),
                           "From   : Taro Yamada <taro-address>",
                           "To     : <hanako-address>",
                           "Subject: Re: meeting",
                           sjis("▼meeting,<0042.taro>▲"),
                           "",
                           "Hello Hanako,",
                           "'#Tomorrow at ten.",
                           "",
                           "Taro",
                           "#E",
                           "",
                       }));
}

TEST(CardRecordTest, MailWithoutHeadersGetsOnlyTheFixedLines) {
  EXPECT_EQ(head_of(bare_record()), crlf_lines({
                                        "#S",
                                        "#T" + std::string(38, ' '),
                                        "#K" + sjis("  ＠subject"),
                                        "Subject:   ",
                                        sjis("▼▲"),
                                        "",
                                    }));
}

TEST(CardRecordTest, EveryFieldHasItsLineInOrder) {
  HeaderRecord record;
  record.to = "to-v";
  record.from = "from-v";
  record.sender = "sender-v";
  record.message_id = "<id-v>";
  record.references = "<ref-v>";
  record.cc = "cc-v";
  record.marked = marked_value;
  record.subject = "Subj";
  record.subject_keyword = sjis("kw山  ");
  record.local_date = "local-v";
  record.jst_date = "jst-v";
  record.title_date = "99/01/01";
  EXPECT_EQ(head_of(record), crlf_lines({
                                 "#S",
                                 "#Tm99/01/01 " + padded("Subj") + " from-v",
                                 "#Kto-v" + sjis("  ＠to"),
                                 "#Kfrom-v" + sjis("  ＠from"),
                                 "#Ksender-v" + sjis("＠sender"),
                                 "#K<id-v>" + sjis("＠id"),
                                 "#K<ref-v>" + sjis("＠refer"),
                                 "#Kcc-v" + sjis("  ＠cc"),
                                 "#Kmarked@",
                                 "#K" + sjis("kw山  ＠subject"),
                                 "#Klocal-v" + sjis("＠現地時間"),
                                 "#Kjst-v" + sjis("＠time"),
                                 "Sender : sender-v",
                                 "From   : from-v",
                                 "Subject: Subj",
                                 sjis("▼kw山,<id-v>,<ref-v>▲"),
                                 "",
                             }));
}

TEST(CardRecordTest, SenderTakesThePlaceOfToInTheSummary) {
  struct Case {
    std::string sender, to;
    bool sender_line, to_line;
  };
  const Case cases[] = {
      {"s@x", "t@x", true, false},
      {"", "t@x", false, true},
      {"s@x", "", true, false},
      {"", "", false, false},
  };
  for (const Case& c : cases) {
    HeaderRecord record = bare_record();
    record.sender = c.sender;
    record.to = c.to;
    const std::string head = head_of(record);
    EXPECT_EQ(head.find("\r\nSender : s@x\r\n") != std::string::npos, c.sender_line)
        << c.sender << "/" << c.to;
    EXPECT_EQ(head.find("\r\nTo     : t@x\r\n") != std::string::npos, c.to_line)
        << c.sender << "/" << c.to;
    // The keyword lines do not depend on each other.
    EXPECT_EQ(head.find("\r\n#Ks@x" + sjis("＠sender")) != std::string::npos, !c.sender.empty());
    EXPECT_EQ(head.find("\r\n#Kt@x" + sjis("  ＠to")) != std::string::npos, !c.to.empty());
  }
}

TEST(CardRecordTest, KeywordLineListsTheIdentifiersThatExist) {
  struct Case {
    std::string keyword, message_id, references, line;
  };
  const Case cases[] = {
      {"plan  ", "", "", "▼plan▲"},
      {"plan  ", "<m>", "", "▼plan,<m>▲"},
      {"plan  ", "", "<r>", "▼plan,<r>▲"},
      {"plan  ", "<m>", "<r>", "▼plan,<m>,<r>▲"},
      {"  ", "<m>", "", "▼,<m>▲"},
      {"a b   ", "", "", "▼a b ▲"},
  };
  for (const Case& c : cases) {
    HeaderRecord record = bare_record();
    record.subject_keyword = c.keyword;
    record.message_id = c.message_id;
    record.references = c.references;
    const std::string head = head_of(record);
    EXPECT_NE(head.find("\r\n" + sjis(c.line) + "\r\n\r\n"), std::string::npos) << c.line;
  }
}

TEST(CardRecordTest, TitleStartsWithMarkAndDate) {
  HeaderRecord record = bare_record();
  record.subject = "x";
  EXPECT_EQ(title_of(record), "  " + padded("x") + " ");
  record.marked = marked_value;
  EXPECT_EQ(title_of(record), "m " + padded("x") + " ");
  record.title_date = "97/07/04";
  EXPECT_EQ(title_of(record), "m97/07/04 " + padded("x") + " ");
  record.marked.clear();
  EXPECT_EQ(title_of(record), " 97/07/04 " + padded("x") + " ");
}

TEST(CardRecordTest, SubjectFieldIsAlways35Bytes) {
  struct Case {
    std::string subject, field;
  };
  const std::string a34(34, 'a');
  const Case cases[] = {
      {"  ", std::string(35, ' ')},
      {"Re: meeting", padded("Re: meeting")},
      {std::string(35, 's'), std::string(35, 's')},
      {std::string(40, 's'), std::string(35, 's')},
      {a34 + sjis("会議"), a34 + " "},
      {a34 + sjis("ｱ") + "zz", a34 + sjis("ｱ")},
      {sjis("山田太郎の会議についての連絡です"), sjis("山田太郎の会議についての連絡です") + "   "},
      {sjis("あいうえおかきくけこさしすせそたちつてと"), sjis("あいうえおかきくけこさしすせそたち") + " "},
  };
  for (const Case& c : cases) {
    HeaderRecord record = bare_record();
    record.subject = c.subject;
    ASSERT_EQ(c.field.size(), 35u);
    EXPECT_EQ(title_of(record), "  " + c.field + " ") << c.subject;
  }
}

TEST(CardRecordTest, NameFieldIsTheDisplayNameBeforeTheAddress) {
  struct Case {
    std::string from, name;
  };
  const std::string a16(16, 'a');
  const Case cases[] = {
      {"Taro Yamada <taro-address>", "Taro Yamada "},
      {"\"Taro Yamada\" <taro-address>", "Taro Yamada"},
      {"\"" + sjis("山田 太郎") + "\"" + sjis("　") + "<t@x>", sjis("山田 太郎")},
      {"<taro-address>", ""},
      {"\" <taro-address>", ""},
      {"", ""},
      {"taro@example.com (Taro)", "taro@example.com "},
      {"t@x", "t@x"},
      {"abcdefghijklmnopqrst <t@x>", "abcdefghijklmnopq"},
      {a16 + sjis("山田") + " <t@x>", a16 + " "},
      {a16 + sjis("山田"), a16 + " "},
      {sjis("山田太郎") + " <t@x>", sjis("山田太郎") + " "},
      // Only the first "<" counts.
      {"a <b> <c>", "a "},
  };
  for (const Case& c : cases) {
    HeaderRecord record = bare_record();
    record.from = c.from;
    EXPECT_EQ(title_of(record), "  " + std::string(35, ' ') + " " + c.name) << c.from;
  }
}

TEST(CardRecordTest, TailClosesTheRecord) {
  StringSink sink;
  write_record_tail(sink);
  EXPECT_EQ(sink.text, "#E\r\n\r\n");
}

TEST(CardRecordTest, KeywordWithoutItsClosingSpacesIsRefused) {
  HeaderRecord record = bare_record();
  record.subject_keyword = "x";
  StringSink sink;
  try {
    write_record_head(record, sink);
    ADD_FAILURE() << "no failure raised";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.number(), error::illegal_argument);
  }
}

}  // namespace
}  // namespace mail2ren
