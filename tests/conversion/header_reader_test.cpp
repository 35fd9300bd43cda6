#include "conversion/header_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion/subject_normaliser.h"
#include "support/sjis.h"

namespace mail2ren {
namespace {

using testing::sjis;

class RecordingReports : public DateReports {
 public:
  void unknown_month(std::string_view name) override { seen.push_back("month " + std::string(name)); }
  void unknown_zone(std::string_view key) override { seen.push_back("zone " + std::string(key)); }
  std::vector<std::string> seen;
};

class HeaderReaderTest : public ::testing::Test {
 protected:
  void read(std::string_view line, std::string_view folder_title = "inbox") {
    read_header_line(line, record, folder_title, reports);
  }

  HeaderRecord record;
  RecordingReports reports;
};

std::vector<SjisString> all_fields(const HeaderRecord& r) {
  return {r.to,         r.subject, r.subject_keyword, r.from,       r.sender,   r.message_id,
          r.references, r.cc,      r.marked,          r.local_date, r.jst_date, r.title_date};
}

using Field = SjisString HeaderRecord::*;

TEST_F(HeaderReaderTest, StoresTheValueOfEachRecognisedName) {
  struct Case {
    std::string line;
    Field field;
    std::string value;
  };
  const Case cases[] = {
      {"To: <hanako-address>", &HeaderRecord::to, "<hanako-address>"},
      {"To:<hanako-address>", &HeaderRecord::to, "<hanako-address>"},
      {"To: " + sjis("　") + " " + sjis("　") + "x", &HeaderRecord::to, "x"},
      {"From: Taro Yamada <taro-address>", &HeaderRecord::from, "Taro Yamada <taro-address>"},
      {"Sender: list-owner", &HeaderRecord::sender, "list-owner"},
      {"Cc: a, b", &HeaderRecord::cc, "a, b"},
      {"Subject: Re: plan: v2", &HeaderRecord::subject, "Re: plan: v2"},
      {"Message-Id: <0042.taro>", &HeaderRecord::message_id, "<0042.taro>"},
      {"Message-Id: <1@x> (added by relay)", &HeaderRecord::message_id, "<1@x>"},
      {"Message-Id: <no-close", &HeaderRecord::message_id, ""},
      {"References: <a@x> <b@x> <c@x>", &HeaderRecord::references, "<a@x>"},
      {"In-Reply-To: Your message of Friday <a@x> and more", &HeaderRecord::references,
       "Your message of Friday <a@x>"},
      // Trailing text and later colons belong to the value.
      {"From: a:b:c ", &HeaderRecord::from, "a:b:c "},
  };
  for (const Case& c : cases) {
    record = HeaderRecord{};
    read(c.line);
    EXPECT_EQ(record.*c.field, c.value) << c.line;
  }
}

TEST_F(HeaderReaderTest, IgnoresOtherNamesAndLinesWithoutColon) {
  const std::string lines[] = {
      "Message-ID: <1@x>", "CC: a",         "TO: a",         "to: a",
      "subject: hello",    "Subject : hi",  " Subject: hi",  "\tTo: a",
      "X-To: a",           "Date2: x",      "Received: from host; To: a",
      "no colon here",     "   ",           "References",    "From",
  };
  for (const std::string& line : lines) {
    record = HeaderRecord{};
    read(line);
    EXPECT_EQ(all_fields(record), all_fields(HeaderRecord{})) << line;
  }
  EXPECT_TRUE(reports.seen.empty());
}

TEST_F(HeaderReaderTest, NameOnlyLineEmptiesItsField) {
  record.to = "old";
  read("To:");
  EXPECT_EQ(record.to, "");
  record.from = "old";
  read("From:   ");
  EXPECT_EQ(record.from, "");
}

TEST_F(HeaderReaderTest, FitsToAndCcToTheirWidths) {
  struct Case {
    std::string name;
    int width;
  };
  for (const Case& c : {Case{"To", 60}, Case{"Cc", 55}}) {
    Field field = c.name == "To" ? &HeaderRecord::to : &HeaderRecord::cc;
    const std::string exact(c.width, 'a');
    const std::string longer = exact + "bc";
    const std::string split = std::string(c.width - 1, 'a') + sjis("山田");

    read(c.name + ": " + exact);
    EXPECT_EQ(record.*field, exact) << c.name;
    read(c.name + ": " + longer);
    EXPECT_EQ(record.*field, exact) << c.name;
    // The last byte that fits starts a double-byte character: a space instead.
    read(c.name + ": " + split);
    EXPECT_EQ(record.*field, std::string(c.width - 1, 'a') + " ") << c.name;
  }
}

TEST_F(HeaderReaderTest, IdentifierIsCutTo54Bytes) {
  const std::string id54 = "<" + std::string(52, 'i') + ">";
  read("Message-Id: " + id54);
  EXPECT_EQ(record.message_id, id54);

  // First ">" at byte 60: a plain cut, the ">" lost.
  const std::string id60 = "<" + std::string(58, 'i') + ">";
  read("References: " + id60);
  EXPECT_EQ(record.references, id60.substr(0, 54));

  // The cut counts bytes, not characters: it may keep a lone lead byte.
  const std::string kanji_id = "<" + sjis("山") + std::string(50, 'i') + sjis("田") + ">";
  read("Message-Id: " + kanji_id);
  EXPECT_EQ(record.message_id, kanji_id.substr(0, 54));
}

TEST_F(HeaderReaderTest, LaterLinesOverwriteEarlierOnes) {
  read("Subject: first");
  read("Subject: second");
  EXPECT_EQ(record.subject, "second");
  EXPECT_EQ(record.subject_keyword, normalise_subject("second", "inbox"));

  read("From: a");
  read("From: b");
  EXPECT_EQ(record.from, "b");

  read("Message-Id: <m1>");
  read("Message-Id: none");
  EXPECT_EQ(record.message_id, "");
}

TEST_F(HeaderReaderTest, ReferencesAndInReplyToShareTheirField) {
  read("References: <r@x>");
  read("In-Reply-To: <i@x>");
  EXPECT_EQ(record.references, "<i@x>");
  read("References: <r@x>");
  EXPECT_EQ(record.references, "<r@x>");
  EXPECT_EQ(record.message_id, "");
}

TEST_F(HeaderReaderTest, SubjectKeepsItsValueAndNormalisesTheKeyword) {
  struct Case {
    std::string line;
    std::string folder;
    std::string value;
  };
  const Case cases[] = {
      {"Subject: Re: meeting", "inbox", "Re: meeting"},
      {"Subject:[fpr:12] Re: hello", "fpr", "[fpr:12] Re: hello"},
      {"Subject:[fpr:12] Re: hello", "Fpr", "[fpr:12] Re: hello"},
      {"Subject: " + sjis("　ＲＥ：会議"), "inbox", sjis("ＲＥ：会議")},
      {"Subject:", "inbox", ""},
  };
  for (const Case& c : cases) {
    read(c.line, c.folder);
    EXPECT_EQ(record.subject, c.value) << c.line;
    EXPECT_EQ(record.subject_keyword, normalise_subject(c.value, c.folder)) << c.line;
  }
  read("Subject: Re: meeting");
  EXPECT_EQ(record.subject_keyword, "meeting  ");
  read("Subject:");
  EXPECT_EQ(record.subject_keyword, "  ");
}

TEST_F(HeaderReaderTest, DateSetsTheThreeDateFields) {
  read("Date:  Fri, 4 Jul 1997 12:34:56 +0900");
  EXPECT_EQ(record.local_date, "1997/07/04 12:34:56 +0900");
  EXPECT_EQ(record.jst_date, "1997/07/04 12:34:56");
  EXPECT_EQ(record.title_date, "97/07/04");
  EXPECT_TRUE(reports.seen.empty());

  // A second Date line decides, and the normaliser's reports reach the caller.
  read("Date: Sat, 5 Jul 1997 01:00:00 XYZ");
  EXPECT_EQ(record.title_date, "97/07/05");
  EXPECT_EQ(reports.seen, std::vector<std::string>{"zone XYZ"});
}

}  // namespace
}  // namespace mail2ren
