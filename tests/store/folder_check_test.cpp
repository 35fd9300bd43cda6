// Reading a folder as its conversion would, to report beforehand each entry
// and message file that would stop the conversion or change its cards.

#include "store/folder_check.h"

#include <gtest/gtest.h>

#include "support/failures.h"
#include "support/memory_file_system.h"

namespace mail2ren {
namespace {

using testing::MemoryFileSystem;

// Counts the steps and the calls of finish separately, so a test can tell a missing or repeated
// finish from a wrong number of steps.
class CountingProgress final : public Progress {
 public:
  void advance() override { ++value_; }
  void show() override {}
  void finish() override { ++finished; }
  int value() const override { return value_; }
  int finished = 0;

 private:
  int value_ = 0;
};

const Folder inbox{"inbox.box", "inbox"};

/// A store whose folder lists "[Mails]" on line 3 and then `entries` (lines
/// 4, 5, ...); every message file named in `mails` holds a plain mail.
void write_store(MemoryFileSystem& fs, const std::string& entries, const std::vector<std::string>& mails) {
  fs.write("mailbox/inbox.box", "[Box]\r\nTitle=inbox\r\n[Mails]\r\n" + entries);
  for (const std::string& m : mails) fs.write("mailbox/" + m + ".wml", "Subject: " + m + "\r\n\r\nbody\r\n");
}

// Flattens a problem into one string to compare, such as "missing @5 gone=R .\mailbox\gone.wml".
// An empty file and a zero number are left out, so a problem of the entry alone ends after its
// text.
std::string describe(const MailProblem& p) {
  // Indexed by the numeric value of the problem's kind, so the order here must follow that of the
  // enumeration.
  static const char* const kinds[] = {"no =",           "not bare",      "missing",   "not regular",
                                      "unreadable",     "ends in header", "LF entry", "LF message"};
  std::string out = std::string(kinds[static_cast<int>(p.kind)]) + " @" + std::to_string(p.box_line) + " " + p.entry;
  if (!p.file.empty()) out += " " + p.file;
  if (p.number != 0) out += " #" + std::to_string(p.number);
  return out;
}

// Problems are expected in reading order, and one entry can give two: a name with a lone LF is
// noted both for its line and for its file. Good entries after a bad one add nothing.
TEST(FolderCheck, EachProblemIsNotedWithItsEntryAndTheReadingGoesOn) {
  struct Case {
    const char* what;
    std::string entries;
    std::vector<std::string> problems;
  };
  // Only these two names get a plain mail, so an entry such as "gone" has no file to find.
  const std::vector<std::string> good = {"a", "b"};
  const Case cases[] = {
      {"all well", "a=R\r\nb=C\r\n", {}},
      {"an entry without =", "a=R\r\nbad\r\nb=R\r\n", {"no = @5 bad"}},
      {"an empty entry at the end", "a=R\r\n\r\n", {"no = @5 "}},
      {"a name with a directory part", "..\\x=R\r\nb=R\r\n", {"not bare @4 ..\\x=R"}},
      {"a name with a slash", "a=R\r\nsub/x=R\r\n", {"not bare @5 sub/x=R"}},
      {"a missing message file", "a=R\r\ngone=R\r\nb=R\r\n", {"missing @5 gone=R .\\mailbox\\gone.wml"}},
      {"a name no file can have", "a?b=R\r\n", {"unreadable @4 a?b=R .\\mailbox\\a?b.wml #55"}},
      {"a message that ends inside its header", "cut=R\r\n", {"ends in header @4 cut=R .\\mailbox\\cut.wml"}},
      {"a lone LF in an entry's line", "a=R\nb=R\r\n", {"LF entry @4 a=R\nb=R"}},
      {"a lone LF in a name", "a\nb=R\r\n",
       {"LF entry @4 a\nb=R", "unreadable @4 a\nb=R .\\mailbox\\a\nb.wml #55"}},  // no file name holds a LF
      {"a lone LF in a message", "lf=R\r\nb=R\r\n", {"LF message @4 lf=R .\\mailbox\\lf.wml #4"}},
      {"a directory for a message file", "dir=R\r\n", {"not regular @4 dir=R .\\mailbox\\dir.wml"}},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    write_store(fs, c.entries, good);
    // There is no empty line after the last header line, so this message ends while still in its
    // header. It exists in each case but matters only where "cut" is listed.
    fs.write("mailbox/cut.wml", "Subject: cut\r\nFrom: x\r\n");
    // Header, empty line, body; the LF stands in the message's fourth line.
    fs.write("mailbox/lf.wml", "Subject: lf\r\n\r\nfine\r\nhalf\nline\r\nand \nagain\r\n");
    fs.add_directory("mailbox/dir.wml");
    std::vector<std::optional<std::string>> before;
    // Contents are taken before the check runs; a file added, removed or altered by it would make
    // the second list differ.
    for (const std::string& name : fs.file_names()) before.push_back(fs.read(name));
    LineFiles files(fs);
    CountingProgress progress;
    const FolderCheck check = check_folder(files, inbox, progress);
    std::vector<std::string> problems;
    for (const MailProblem& p : check.problems) problems.push_back(describe(p));
    EXPECT_EQ(problems, c.problems) << c.what;
    // An entry with a problem still advances the counter and counts as a mail, so the two numbers
    // agree in the bad cases too.
    EXPECT_EQ(progress.value(), check.mails) << c.what;
    EXPECT_EQ(progress.finished, 1) << c.what;
    // Nothing was written: the store is as it was.
    std::vector<std::optional<std::string>> after;
    for (const std::string& name : fs.file_names()) after.push_back(fs.read(name));
    EXPECT_EQ(after, before) << c.what;
  }
}

TEST(FolderCheck, CountsTheEntriesAsTheConversionTakesThem) {
  struct Case {
    std::string box;
    int mails;
  };
  // The list may be absent, empty, or cut off right after "[Mails]", and all three give 0. A last
  // entry without its line end still counts, so "b=R" at the end of the file makes 2.
  const Case cases[] = {
      {"[Box]\r\nTitle=inbox\r\n", 0},
      {"[Box]\r\nTitle=inbox\r\n[Mails]\r\n", 0},
      {"[Box]\r\nTitle=inbox\r\n[Mails]", 0},
      {"[Box]\r\nTitle=inbox\r\n[Mails]\r\na=R\r\nb=R\r\n", 2},
      {"[Box]\r\nTitle=inbox\r\n[Mails]\r\na=R\r\nb=R", 2},
      // A last byte alone is no entry, as the conversion's reading leaves it.
      {"[Box]\r\nTitle=inbox\r\n[Mails]\r\na=R\r\nb=R\r\n\n", 2},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    fs.write("mailbox/inbox.box", c.box);
    // Header and empty line with no body: enough for a message to raise no problem.
    for (const char* m : {"a", "b"}) fs.write(std::string("mailbox/") + m + ".wml", "Subject: x\r\n\r\n");
    LineFiles files(fs);
    CountingProgress progress;
    const FolderCheck check = check_folder(files, inbox, progress);
    EXPECT_EQ(check.mails, c.mails) << c.box;
    EXPECT_TRUE(check.problems.empty()) << c.box;
  }
}

// With no box file there are no entries to report on, so the failure is thrown to the caller
// instead of being noted in the list of problems.
TEST(FolderCheck, AFailureOfTheBoxFileItselfIsRaised) {
  MemoryFileSystem fs;
  LineFiles files(fs);
  CountingProgress progress;
  testing::expect_failure(error::file_not_found, [&] { check_folder(files, inbox, progress); });
}

}  // namespace
}  // namespace mail2ren
