// Converting a folder: the card records byte for byte, the mail counter, and
// what a failure in the middle of a folder leaves behind.

#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace mail2ren::e2e {
namespace {

// Together with meeting_body and meeting_record this is the worked example: the input mail and the
// exact bytes expected from it.
const std::vector<std::string> meeting_header = {
    "Date: Fri, 4 Jul 1997 12:34:56 +0900",
    "From: Taro Yamada <taro@example.jp>",
    "To: <hanako@example.jp>",
    "Subject: Re: meeting",
    "Message-Id: <0042.taro@example.jp>",
};
// The second line starts with "#T", which would read as a card's title line. The record therefore
// expects an apostrophe in front of it.
const std::vector<std::string> meeting_body = {"Hello Hanako,", "#Tomorrow at ten.", "", "Taro"};

// The title line holds the mark m, the date with a two-digit year, the subject padded to 35
// columns and the sender's name. The subject key drops "Re: ", while the title and the copied
// header line keep it. An empty line follows #E.
const std::string meeting_record = crlf_lines({
    "#S",
    "#Tm97/07/04 Re: meeting                         Taro Yamada ",
    sjis("#K<hanako@example.jp>  ＠to"),
    sjis("#KTaro Yamada <taro@example.jp>  ＠from"),
    sjis("#K<0042.taro@example.jp>＠id"),
    "#Kmarked@",
    sjis("#Kmeeting  ＠subject"),
    sjis("#K1997/07/04 12:34:56 +0900＠現地時間"),
    sjis("#K1997/07/04 12:34:56＠time"),
    "From   : Taro Yamada <taro@example.jp>",
    "To     : <hanako@example.jp>",
    "Subject: Re: meeting",
    sjis("▼meeting,<0042.taro@example.jp>▲"),
    "",
    "Hello Hanako,",
    "'#Tomorrow at ten.",
    "",
    "Taro",
    "#E",
    "",
});

/// A folder "inbox" (folder 1) with the given entries.
void write_inbox(const AlMailDir& dir, const std::vector<std::string>& entries) {
  // The first box in the profile is folder 1, and default.box is folder 0, which is why the tests
  // below answer the menu with 1.
  dir.write_profile({"inbox.box"});
  dir.write_box("default.box", "Default", {});
  dir.write_box("inbox.box", "inbox", entries);
}

/// A small mail whose record is easy to recognise by its subject.
void write_plain_mail(const AlMailDir& dir, const std::string& name, const std::string& subject) {
  // There is no date, recipient or message id, so plain_record can leave out their keys. Change
  // the two functions together.
  dir.write_mail(name, {"From: a@example.com", "Subject: " + subject}, {"body of " + subject});
}

// The record expected for a mail from write_plain_mail. The subject may have at most 35
// characters: "subject m1" has 10 and gets 25 spaces, but a longer one would make the unsigned
// subtraction wrap round and the string constructor throw.
std::string plain_record(const std::string& subject) {
  std::string field = subject + std::string(35 - subject.size(), ' ');
  return crlf_lines({"#S", "#T  " + field + " a@example.com", sjis("#Ka@example.com  ＠from"),
                     sjis("#K" + subject + "  ＠subject"), "From   : a@example.com", "Subject: " + subject,
                     sjis("▼" + subject + "▲"), "", "body of " + subject, "#E", ""});
}

TEST(Conversion, TheWorkedExampleBecomesExactlyItsRecord) {
  AlMailDir dir;
  write_inbox(dir, {"0042=C"});
  dir.write_mail("0042", meeting_header, meeting_body);
  // Folder 1, Enter for the default name tomoko.ren, n to keep the mails and 99 to end. The n is
  // read as a single key, so no line end follows it.
  RunResult r = dir.run("1\n\nn99\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(dir.read("tomoko.ren"), meeting_record);
  // The counter stands at the start of its row.
  EXPECT_NE(r.out.find(sjis("ファイル名は? ") + "\n\r 1 \n<inbox>"), std::string::npos) << utf8(r.out);
}

TEST(Conversion, RecordsFollowTheMailListAndTheCounterCountsInPlace) {
  AlMailDir dir;
  write_inbox(dir, {"m1=R", "m2=", "m3=c"});
  for (const char* m : {"m1", "m2", "m3"}) write_plain_mail(dir, m, std::string("subject ") + m);
  RunResult r = dir.run("1\nout\nn99\n");
  EXPECT_EQ(dir.read("out.ren"), plain_record("subject m1") + plain_record("subject m2") + plain_record("subject m3"));
  // Each number starts with a carriage return and so overwrites the one before it; the line ends
  // only after the last mail.
  EXPECT_NE(r.out.find("\r 1 \r 2 \r 3 \n"), std::string::npos) << utf8(r.out);
}

TEST(Conversion, OnlyAnUpperCaseCAfterTheFirstEqualsMarksAMail) {
  struct Case {
    std::string entry;
    std::string file;
    bool marked;
  };
  // Only the first character after the first "=" counts. "a1=CR" is marked, while "a=b=C" names
  // the file a, and its rest "b=C" starts with b, so it is not.
  const Case cases[] = {
      {"a1=C", "a1", true}, {"a1=CR", "a1", true}, {"a1=c", "a1", false},
      {"a1=", "a1", false}, {"a1=R", "a1", false}, {"a=b=C", "a", false},
  };
  for (const Case& c : cases) {
    AlMailDir dir;
    write_inbox(dir, {c.entry});
    write_plain_mail(dir, c.file, "s");
    dir.run("1\n\nn99\n");
    std::string card = dir.read("tomoko.ren");
    EXPECT_EQ(card.find("#Tm") != std::string::npos, c.marked) << c.entry;
    EXPECT_EQ(card.find("#Kmarked@\r\n") != std::string::npos, c.marked) << c.entry;
  }
}

TEST(Conversion, AMailWithoutHeaderLinesGetsTheDefaults) {
  AlMailDir dir;
  write_inbox(dir, {"h=C"});
  // Written as raw bytes: the file starts with the empty line that ends the header, so no header
  // line comes before the body.
  dir.write("mailbox/h.wml", "\r\nonly body\r\n");
  dir.run("1\n\nn99\n");
  EXPECT_EQ(dir.read("tomoko.ren"), crlf_lines({"#S", "#Tm " + std::string(35, ' ') + " ", "#Kmarked@",
                                                sjis("#K  ＠subject"), "Subject:   ", sjis("▼▲"), "",
                                                "only body", "#E", ""}));
}

TEST(Conversion, ShortHeaderLinesArePassedOverAndTheBodyIsCopiedWhole) {
  AlMailDir dir;
  write_inbox(dir, {"x=R"});
  // The lines of two and three characters are skipped, and the one of two spaces does not end the
  // header. The first empty line does, so "Subject: other" belongs to the body. There "#t" gets an
  // apostrophe and a lone "#" does not.
  dir.write("mailbox/x.wml", crlf_lines({"  ", "Subject: first", "abc", "", "Subject: other", "", "#t", "#"}));
  dir.run("1\n\nn99\n");
  std::string card = dir.read("tomoko.ren");
  EXPECT_NE(card.find("Subject: first\r\n"), std::string::npos);
  EXPECT_NE(card.find(crlf_lines({"", "Subject: other", "", "'#t", "#", "#E"})), std::string::npos) << utf8(card);
}

TEST(Conversion, AnEndOfFileMarkInTheBodyShowsTheNoticeAndTheCountMovesOn) {
  AlMailDir dir;
  write_inbox(dir, {"a=R", "b=R"});
  // The literal is split after \x1a because the a of "after" would otherwise be read as a further
  // hex digit. The rest of that line is dropped, but the next line is still copied.
  dir.write("mailbox/a.wml", crlf_lines({"Subject: a", "", "before\x1a" "after", "next"}));
  write_plain_mail(dir, "b", "b");
  RunResult r = dir.run("1\n\nn99\n");
  // The 17 spaces follow the three characters of " 1 ", so the notice starts after 20 columns. The
  // count of the second mail starts a new row.
  EXPECT_NE(r.out.find("\r 1 " + std::string(17, ' ') + "^z\n\r 2 \n"), std::string::npos) << utf8(r.out);
  EXPECT_NE(dir.read("tomoko.ren").find(crlf_lines({"", "before", "next", "#E"})), std::string::npos);
}

TEST(Conversion, DateReportsContinueTheCounterLine) {
  AlMailDir dir;
  write_inbox(dir, {"a=R", "b=R"});
  // "Sept" is not a known month and gives 00 in the title; the unknown zone XYZ is treated as
  // Japan time, so the day stays 04. Both are reported, and the conversion goes on.
  dir.write_mail("a", {"Date: Fri, 4 Sept 1997 12:34:56 XYZ", "Subject: a"}, {});
  write_plain_mail(dir, "b", "b");
  RunResult r = dir.run("1\n\nn99\n");
  EXPECT_NE(r.out.find("\r 1 error month Sept\n          " + sjis("未登録時刻コード日本時扱い:番号") +
                       " 1  XYZ\n\r 2 \n"),
            std::string::npos)
      << utf8(r.out);
  std::string card = dir.read("tomoko.ren");
  EXPECT_NE(card.find("#T 97/00/04 a"), std::string::npos) << utf8(card);
}

TEST(Conversion, ControlBytesFromTheFilesAreShownAsCaretPairs) {
  // A terminal would act on these: clear the screen, retitle the window,
  // colour everything after them.
  struct Case {
    std::string title, date, shown;
  };
  const std::string good_date = "Fri, 4 Jul 1997 12:34:56 +0900";
  // The bytes are placed where the program prints text from a file: the folder title in the menu
  // and in the heading, the month and the time zone. The zone is shown in upper case, so ESC c
  // appears as ^[C.
  const Case cases[] = {
      {"in\x1b]0;owned\x07", good_date, " 1 in^[]0;owned^G\n"},
      {"in\x1b]0;owned\x07", good_date, "<in^[]0;owned^G>"},
      {"inbox", "Fri, 4 \x1b[2J 1997 12:34:56 +0900", "\r 1 error month ^[[2J\n"},
      {"inbox", "Fri, 4 \x7f\x08 1997 12:34:56 +0900", "\r 1 error month ^?^H\n"},
      {"inbox", "Fri, 4 Jul 1997 12:34:56 \x1b" "c", " 1  ^[C\n"},  // a terminal reset
      // No whole CP932 character: a lone 0x9B is a terminal's CSI.
      {"inbox", "Fri, 4 \x9b" "2J 1997 12:34:56 +0900", "\r 1 error month <9B>2J\n"},
  };
  for (const Case& c : cases) {
    AlMailDir dir;
    dir.write_profile({"inbox.box"});
    dir.write_box("default.box", "Default", {});
    dir.write_box("inbox.box", c.title, {"a=R"});
    // As bytes: a date may hold what is no CP932 text.
    dir.write("mailbox/a.wml", crlf_lines({"Date: " + c.date, "Subject: a", ""}));
    RunResult r = dir.run("1\n\nn99\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(c.shown), std::string::npos) << c.shown << "\n" << utf8(r.out);
    // None of these raw bytes may be left anywhere in the output, not only at the place where the
    // caret form is expected.
    EXPECT_EQ(r.out.find_first_of(std::string("\x1b\x7f\x07\x08\x9b", 5)), std::string::npos) << c.shown;
  }

  // The name in an error report comes from the box file too.
  AlMailDir dir;
  write_inbox(dir, {"\x1b[2J=R"});
  // The entry has no message file, so the run stops with the error report, and the k is the key
  // that the report waits for.
  RunResult r = dir.run("1\n\nk");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("^[[2J.wml\n"), std::string::npos) << utf8(r.out);
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

TEST(Conversion, RollsTheDateOverInAllThreeWays) {
  struct Case {
    const char* date;
    const char* title;
    const char* jst;
  };
  // Converted to +0900, 20:00 at -0500 is 14 hours on, 10:00 on the next day and in the next year.
  // 03:00 at +1300 goes back 4 hours to 23:00 on 29 February, as 2000 is a leap year. 01:00 at
  // +1200 goes back 3 hours to 22:00 on 28 February.
  const Case cases[] = {
      {"Thu, 31 Dec 1998 20:00:00 -0500", "99/01/01", "1999/01/01 10:00:00"},
      {"Wed, 1 Mar 2000 03:00:00 +1300", "00/02/29", "2000/02/29 23:00:00"},
      {"Mon, 1 Mar 1999 01:00:00 +1200", "99/02/28", "1999/02/28 22:00:00"},
  };
  for (const Case& c : cases) {
    AlMailDir dir;
    write_inbox(dir, {"d=R"});
    dir.write_mail("d", {std::string("Date: ") + c.date, "Subject: d"}, {});
    const RunResult r = dir.run("1\n\nn99\n");
    ASSERT_EQ(r.status, 0) << c.date << "\n" << utf8(r.out) << utf8(r.err);
    std::string card = dir.read("tomoko.ren");
    EXPECT_NE(card.find(std::string("#T ") + c.title + " d "), std::string::npos) << c.date;
    EXPECT_NE(card.find(sjis(std::string("#K") + c.jst + "＠time")), std::string::npos) << c.date;
  }
}

TEST(Conversion, AMessageFilesLoneLastByteReachesTheCardBeforeThePurgeDeletesIt) {
  AlMailDir dir;
  write_inbox(dir, {"m=R"});
  // The J has no line end after it. The y below deletes the message file, so a byte missing from
  // the card would be lost.
  dir.write("mailbox/m.wml", "From: a@example.com\r\nSubject: one\r\n\r\nbody\r\nJ");
  RunResult r = dir.run("1\n\ny99\n");
  EXPECT_EQ(r.status, 0);
  const std::string card = dir.read("tomoko.ren");
  // The comparison runs to the end of the card: J gets a line end of its own, and the record is
  // closed as usual.
  EXPECT_EQ(card.substr(card.find("body\r\n")), "body\r\nJ\r\n#E\r\n\r\n");
  EXPECT_FALSE(dir.exists("mailbox/m.wml"));
}

TEST(ConversionFailure, EndsWithTheErrorReportAndKeepsEveryEarlierRecord) {
  struct Case {
    const char* what;
    std::string bad_entry;
    std::string bad_file;  // contents of bad.wml, or empty for none
    int error;
  };
  // The numbers tell the causes apart: 5 for a malformed entry, 63 for a missing file, 54 for a
  // file that ends inside its header and 55 for a name that is not a plain file name.
  const Case cases[] = {
      {"an entry without =", "bad", "", 5},
      {"an empty entry", "", "", 5},
      {"a missing message file", "bad=R", "", 63},
      {"a message that ends before its empty line", "bad=R", "Subject: cut\r\nFrom: x\r\n", 54},
      {"a name with a directory part", "..\\..\\secret=R", "", 55},
      {"a name with a slash", "../secret=R", "", 55},
      {"a name of two dots", "..=R", "", 55},
  };
  for (const Case& c : cases) {
    AlMailDir dir;
    // m3 comes after the bad entry. It is a good mail, so its absence from the card shows that the
    // pass stopped instead of skipping the bad entry.
    write_inbox(dir, {"m1=R", "m2=R", c.bad_entry, "m3=R"});
    for (const char* m : {"m1", "m2", "m3"}) write_plain_mail(dir, m, m);
    if (!c.bad_file.empty()) dir.write("mailbox/bad.wml", c.bad_file);
    // Seen from the mailbox directory, "../secret" leads to this existing file. Error 55 instead
    // of a converted record shows that the name itself was refused.
    dir.write("secret.wml", "Subject: outside\r\n\r\nnot to be read\r\n");
    const std::string box_before = dir.read("mailbox/inbox.box");
    RunResult r = dir.run("1\n\nx");
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(dir.read("tomoko.ren"), plain_record("m1") + plain_record("m2")) << c.what;
    EXPECT_NE(r.out.find("\nmail2ren ["), std::string::npos) << c.what;
    EXPECT_NE(r.out.find(sjis("行]:エラー[") + std::to_string(c.error) + "]\n"), std::string::npos)
        << c.what << "\n" << utf8(r.out);
    // The output must end with the request for a key; the x in the input answers it, and nothing
    // is printed after it.
    EXPECT_EQ(r.out.substr(r.out.size() - sjis("任意のキーを押してください").size()), sjis("任意のキーを押してください"))
        << c.what;
    EXPECT_EQ(dir.read("mailbox/inbox.box"), box_before) << c.what;
    EXPECT_TRUE(dir.exists("mailbox/m3.wml")) << c.what;
  }
}

TEST(ConversionFailure, TheReportNamesTheLineOfTheFileAtHand) {
  struct Case {
    const char* what;
    std::string bad_entry;  // line 5 of the box file
    std::string bad_file;   // bad.wml, when not empty
    std::string report;     // the report's first two lines
  };
  // A bad entry or a missing message file is reported with the box file's line, 5. A message cut
  // short is reported with its own line: the file has three lines, the skipped X included, and the
  // fourth read meets the end, so the report says 4.
  const Case cases[] = {
      {"an entry without = on line 5", "bad", "",
       "mail2ren [5行]:エラー[5]\nデータの形式が正しくありません（不正な引数）: .\\mailbox\\inbox.box\n"},
      {"the entry of a missing message file on line 5", "bad=R", "",
       "mail2ren [5行]:エラー[63]\nファイルが見つかりません: .\\mailbox\\bad.wml\n"},
      {"a message that ends after two header lines", "bad=R", "Subject: cut\r\nX\r\nFrom: x\r\n",
       "mail2ren [4行]:エラー[54]\nファイルが途中で終わっています: .\\mailbox\\bad.wml\n"},
  };
  for (const Case& c : cases) {
    AlMailDir dir;
    write_inbox(dir, {"m1=R", c.bad_entry});
    write_plain_mail(dir, "m1", "m1");
    if (!c.bad_file.empty()) dir.write("mailbox/bad.wml", c.bad_file);
    RunResult r = dir.run("1\n\nx");
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_NE(r.out.find("\n" + sjis(c.report) + sjis("任意のキーを押してください")), std::string::npos)
        << c.what << "\n" << utf8(r.out);
  }
}

TEST(ConversionFailure, AnEntryNamedOnlyByItsExtension) {
  AlMailDir dir;
  // The name before "=" is empty, so the message file is ".wml". The first run fails because it
  // does not exist; the second, after it is written, converts it like any other.
  write_inbox(dir, {"=C"});
  RunResult r = dir.run("1\n\nx");
  EXPECT_NE(r.out.find(sjis("エラー[63]")), std::string::npos);
  dir.write("mailbox/.wml", "Subject: nameless\r\n\r\n");
  r = dir.run("1\n\nn99\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(dir.read("tomoko.ren").find("Subject: nameless"), std::string::npos);
}

TEST(Conversion, TheBundledSampleConvertsEveryFolder) {
  AlMailDir dir;
  dir.copy_sample();
  // The first pass names the file, and Enter in the later ones goes on with the same file. Folder
  // 4 has no mail, so no n is needed after its Enter and 99 follows at once.
  RunResult r = dir.run("0\nall\nn1\n\nn2\n\nn3\n\nn4\n\n99\n");
  EXPECT_EQ(r.status, 0) << utf8(r.out);
  std::string card = dir.read("all.ren");
  std::size_t records = 0;
  // Moving p on by one after each match keeps find from returning the same position again.
  for (std::size_t p = 0; (p = card.find("#S\r\n", p)) != std::string::npos; ++p) ++records;
  EXPECT_EQ(records, 12u);
  EXPECT_NE(r.out.find(sjis("メールはありませんでした")), std::string::npos);
  EXPECT_TRUE(dir.exists("mailbox/33B7CEA9.wml"));
}

}  // namespace
}  // namespace mail2ren::e2e
