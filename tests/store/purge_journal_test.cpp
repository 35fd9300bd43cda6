#include "store/purge_journal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/read_in_pieces.h"

namespace mail2ren {
namespace {

using testing::a_few_at_a_time;

struct Read {
  std::vector<std::string> lines;
  std::string rest;
  bool operator==(const Read&) const = default;
};

Read read_all(const std::string& bytes, std::size_t piece) {
  JournalLines lines(a_few_at_a_time(bytes, piece));
  Read read;
  while (const std::optional<std::string_view> line = lines.next()) read.lines.emplace_back(*line);
  read.rest = lines.rest();
  return read;
}

TEST(JournalLines, EndOnlyAtCrLfWhereverTheReadsBreakTheBytes) {
  const std::string long_line(200000, 'x');  // longer than the first buffer
  struct Case {
    const char* what;
    std::string bytes;
    Read read;
  };
  const Case cases[] = {
      {"nothing", "", {{}, ""}},
      {"whole lines", "a\r\nbc\r\n", {{"a", "bc"}, ""}},
      {"an empty line", "\r\n\r\nz\r\n", {{"", "", "z"}, ""}},
      {"a lone CR or LF is the line's own", "a\rb\nc\r\n", {{"a\rb\nc"}, ""}},
      {"a CR before the line end", "a\r\r\n", {{"a\r"}, ""}},
      {"a line cut short", "a\r\nfile 1 2", {{"a"}, "file 1 2"}},
      {"cut between CR and LF", "a\r\nb\r", {{"a"}, "b\r"}},
      {"a line longer than the buffer", long_line + "\r\nend\r\n", {{long_line, "end"}, ""}},
  };
  for (const Case& c : cases)
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{1} << 16})
      EXPECT_EQ(read_all(c.bytes, piece), c.read) << c.what << ", read " << piece << " at a time";
}

TEST(PurgeJournal, ReadsBackWhatWasWrittenAndRefusesWhatItDidNotWrite) {
  JournalEntry entry;
  entry.message_name = SjisString("1234");
  entry.identity.device = 1;
  entry.identity.file = 2;
  entry.identity.size = 3;
  entry.identity.modified = 4;
  entry.identity.changed = 5;
  std::string written = journal_start() + journal_temporary("inbox.box.tmp");
  append_journal_file(entry, written);
  written += journal_end();
  std::vector<JournalEntry> files;
  const std::optional<PurgeJournal> journal =
      read_journal(a_few_at_a_time(written, 5), [&](JournalEntry e) { files.push_back(std::move(e)); });
  ASSERT_TRUE(journal);
  EXPECT_TRUE(journal->ended);
  EXPECT_EQ(journal->temporaries, std::vector<SjisString>{SjisString("inbox.box.tmp")});
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].message_name, entry.message_name);
  EXPECT_TRUE(files[0].identity.same_as(entry.identity));
  EXPECT_EQ(files[0].identity.changed, 5);

  // Stopped in its first line: a journal made, of a purge that did nothing.
  EXPECT_TRUE(read_journal(a_few_at_a_time(journal_start().substr(0, 7), 5), [](JournalEntry) {}));
  for (const std::string& foreign : {std::string("mail2ren purge journal 2\r\n"), std::string("hello"),
                                     journal_start() + "temporary \r\n", journal_start() + "file 1 2\r\n"})
    EXPECT_FALSE(read_journal(a_few_at_a_time(foreign, 5), [](JournalEntry) {})) << foreign;
}

}  // namespace
}  // namespace mail2ren
