#include "conversion/convert_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/failures.h"
#include "support/memory_file_system.h"
#include "support/scripted_terminal.h"
#include "text/failure.h"

namespace mail2ren {
namespace {

using testing::MemoryFileSystem;
using testing::ScriptedTerminal;

/// Mails by name, each opened from the in-memory mailbox in turn.
class NamedMails final : public MailList {
 public:
  NamedMails(LineFiles& files, std::vector<std::string> names) : files_(files), names_(std::move(names)) {}

  bool at_end() const override { return next_ == names_.size(); }
  ListedMail next_mail() override {
    const std::string& name = names_[next_++];
    return ListedMail{name, false, files_.open_for_reading("mailbox\\" + name + ".wml")};
  }

 private:
  LineFiles& files_;
  std::vector<std::string> names_;
  std::size_t next_ = 0;
};

struct Converted {
  std::string card;
  int error = 0;
};

/// The card file of the named mails of `fs`, converted.
Converted convert(MemoryFileSystem& fs, const std::vector<std::string>& names) {
  LineFiles files(fs);
  ScriptedTerminal terminal;
  Console console(terminal);
  Converted result;
  try {
    CardWriter cards(files.open_for_writing("out.ren"));
    NamedMails mails(files, names);
    convert_folder(console, mails, cards, "inbox");
    cards.close();
  } catch (const Failure& failure) {
    result.error = failure.number();
  }
  result.card = fs.read("out.ren").value_or("<none>");
  return result;
}

/// The card file of one message converted alone.
Converted convert_one(const std::string& message) {
  MemoryFileSystem fs;
  fs.write("mailbox/m.wml", message);
  return convert(fs, {"m"});
}

/// What follows the empty line that ends a record's head.
std::string body_of(const std::string& card) {
  const std::size_t head_end = card.find("\r\n\r\n");
  return head_end == std::string::npos ? "<no head>" : card.substr(head_end + 4);
}

TEST(ConvertFolder, AMessageFilesLastByteAloneIsItsLastLineWhenItIsText) {
  struct Case {
    const char* what;
    std::string last;  // after "text" CR LF
    std::string body;  // the record after its head
  };
  const Case cases[] = {
      {"a letter", "J", "text\r\nJ\r\n#E\r\n\r\n"},
      {"a hash", "#", "text\r\n#\r\n#E\r\n\r\n"},
      {"a lead byte alone", "\x82", "text\r\n\x82\r\n#E\r\n\r\n"},
      {"a CR", "\r", "text\r\n#E\r\n\r\n"},
      {"a LF", "\n", "text\r\n#E\r\n\r\n"},
      {"a NUL", std::string(1, '\0'), "text\r\n#E\r\n\r\n"},
      {"an end-of-file mark", "\x1a", "text\r\n#E\r\n\r\n"},
      {"two bytes, read as ever", "JK", "text\r\nJK\r\n#E\r\n\r\n"},
  };
  for (const Case& c : cases) {
    Converted r = convert_one("Subject: s\r\n\r\ntext\r\n" + c.last);
    EXPECT_EQ(r.error, 0) << c.what;
    EXPECT_EQ(body_of(r.card), c.body) << c.what;
  }

  // A body of one byte, after a header and after none.
  EXPECT_EQ(body_of(convert_one("Subject: s\r\n\r\nJ").card), "J\r\n#E\r\n\r\n");
  EXPECT_EQ(body_of(convert_one("\r\nJ").card), "J\r\n#E\r\n\r\n");

  // A header whose file ends in a byte of its own still ends inside the
  // header: that byte is a header line, and the mail is not converted.
  Converted header_only = convert_one("Subject: s\r\nJ");
  EXPECT_EQ(header_only.error, 54);
  EXPECT_EQ(header_only.card, "");
}

TEST(ConvertFolder, AFailingFileCallAnywhereLeavesTheCardFileWithWholeRecords) {
  // A mail longer than the reading and writing blocks, with lines the body
  // filter changes among the lines copied in runs, between two small ones.
  std::string long_body;
  for (int i = 0; i < 6000; ++i) long_body += i % 97 == 0 ? "#Tnot a title\r\n" : "line " + std::to_string(i) + " of the long mail\r\n";
  auto lay_out = [&](MemoryFileSystem& fs) {
    fs.write("mailbox/m1.wml", "Subject: one\r\n\r\nfirst\r\n");
    fs.write("mailbox/m2.wml", "Subject: two\r\n\r\n" + long_body + "x");
    fs.write("mailbox/m3.wml", "Subject: three\r\n\r\nthird\r\n");
  };
  const std::vector<std::string> names{"m1", "m2", "m3"};
  MemoryFileSystem clean_fs;
  lay_out(clean_fs);
  const Converted clean = convert(clean_fs, names);
  ASSERT_EQ(clean.error, 0);
  std::vector<std::size_t> ends{0};
  for (std::size_t p = 0; (p = clean.card.find("\r\n#E\r\n\r\n", p)) != std::string::npos;) ends.push_back(p += 8);
  ASSERT_EQ(ends.size(), 4u);
  ASSERT_GT(ends[2] - ends[1], 2u * 64 * 1024);

  for (int n = 1;; ++n) {
    MemoryFileSystem fs;
    lay_out(fs);
    fs.fail_call(n, 53);
    const Converted r = convert(fs, names);
    if (r.error == 0) {
      EXPECT_EQ(r.card, clean.card);
      break;
    }
    EXPECT_EQ(r.error, 53) << "call " << n;
    if (r.card == "<none>") continue;  // the card file was never created
    EXPECT_TRUE(std::find(ends.begin(), ends.end(), r.card.size()) != ends.end())
        << "call " << n << ": the card file ends inside a record, at " << r.card.size();
    EXPECT_TRUE(clean.card.starts_with(r.card)) << "call " << n;
    ASSERT_LT(n, 1000) << "the calls never end";
  }
}

}  // namespace
}  // namespace mail2ren
