#include "conversion/card_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <vector>

#include "support/memory_file_system.h"
#include "text/failure.h"

namespace mail2ren {
namespace {

using testing::MemoryFileSystem;

/// Records of many sizes: small ones, ones that cross the writer's blocks
/// (which end on multiples of 64 KiB, up to a megabyte apart), and one whose
/// line alone is longer than a block, so long that the small records after
/// it cross a megabyte's boundary.
std::vector<std::vector<std::string>> sample_records() {
  std::mt19937 random(13);
  std::vector<std::vector<std::string>> records;
  for (int r = 0; r < 40; ++r) {
    std::vector<std::string> lines{"#S", "#T record " + std::to_string(r)};
    const int n = r == 7 ? 2 : std::uniform_int_distribution<int>(0, 120)(random);
    for (int k = 0; k < n; ++k)
      lines.push_back(std::string(static_cast<std::size_t>(std::uniform_int_distribution<int>(0, 90)(random)), 'a' + k % 26));
    if (r == 7) lines.push_back(std::string(1010000, 'L'));
    lines.push_back("#E");
    lines.push_back("");
    records.push_back(std::move(lines));
  }
  return records;
}

struct Written {
  std::string file;
  int error = 0;
};

/// Writes the records through a CardWriter; the file as it is left.
Written write_records(MemoryFileSystem& fs, const std::vector<std::vector<std::string>>& records,
                      const std::string& before = {}) {
  LineFiles files(fs);
  Written w;
  try {
    std::optional<CardWriter> cards;
    if (before.empty()) {
      cards.emplace(files.open_for_writing("out.ren"));
    } else {
      cards.emplace(files.open_for_appending("out.ren"));
    }
    for (const auto& record : records) {
      for (const std::string& line : record) cards->write_line({line});
      cards->end_record();
    }
    cards->close();
  } catch (const Failure& f) {
    w.error = f.number();
  }
  w.file = fs.read("out.ren").value_or("<none>");
  return w;
}

/// The text of the records written whole, and where each of them ends (0
/// for none written).
struct WholeFile {
  explicit WholeFile(const std::vector<std::vector<std::string>>& records) {
    for (const auto& record : records) {
      for (const std::string& line : record) all += line + "\r\n";
      ends.push_back(all.size());
    }
  }
  std::string all;
  std::vector<std::size_t> ends{0};
};

TEST(CardWriter, AWriteThatFailsPartWayLeavesTheLastWholeRecord) {
  const auto records = sample_records();
  const WholeFile whole_file(records);
  const std::string& all = whole_file.all;
  const std::vector<std::size_t>& ends = whole_file.ends;
  ASSERT_GT(all.size(), 3u * 64 * 1024);
  // Small records lie on both sides of the first megabyte's end.
  ASSERT_LT(ends[8], 1024u * 1024);
  ASSERT_GT(ends.back(), 1024u * 1024 + 64);

  std::vector<std::size_t> limits{0, 1, all.size() - 1};
  for (std::size_t end : ends)
    for (std::size_t near : {end - (end > 0), end, end + 1}) limits.push_back(near);
  for (std::size_t block = 64 * 1024; block < all.size(); block += 64 * 1024)
    for (std::size_t near : {block - 1, block, block + 1}) limits.push_back(near);
  std::mt19937 random(5);
  for (int i = 0; i < 50; ++i) limits.push_back(std::uniform_int_distribution<std::size_t>(0, all.size() - 1)(random));

  for (std::size_t limit : limits) {
    if (limit >= all.size()) continue;
    std::size_t whole = 0;
    for (std::size_t end : ends)
      if (end <= limit) whole = end;
    MemoryFileSystem fs;
    fs.limit_file_size(limit);
    Written w = write_records(fs, records);
    EXPECT_EQ(w.error, 61) << limit;
    EXPECT_EQ(w.file.size(), whole) << limit;
    EXPECT_EQ(w.file, all.substr(0, whole)) << limit;
  }

  // Appending: what the file held stays, with the records that fitted.
  const std::string old = "#S\r\n#T old\r\n#E\r\n\r\n";
  for (std::size_t limit : {old.size(), old.size() + ends[3] + 5, old.size() + ends[8] - 1}) {
    std::size_t whole = 0;
    for (std::size_t end : ends)
      if (old.size() + end <= limit) whole = end;
    MemoryFileSystem fs;
    fs.write("out.ren", old);
    fs.limit_file_size(limit);
    Written w = write_records(fs, records, old);
    EXPECT_EQ(w.error, 61) << limit;
    EXPECT_EQ(w.file, old + all.substr(0, whole)) << limit;
  }
}

TEST(CardWriter, EveryFailingCallLeavesWholeRecords) {
  const auto records = sample_records();
  const WholeFile whole_file(records);
  const std::string& all = whole_file.all;
  const std::vector<std::size_t>& ends = whole_file.ends;
  for (int n = 1;; ++n) {
    MemoryFileSystem fs;
    fs.fail_call(n, 53);
    Written w = write_records(fs, records);
    if (w.error == 0) {
      EXPECT_EQ(w.file, all);
      break;
    }
    EXPECT_EQ(w.error, 53) << n;
    if (w.file == "<none>") continue;  // the file was never created
    EXPECT_TRUE(std::find(ends.begin(), ends.end(), w.file.size()) != ends.end())
        << "call " << n << ": the file ends inside a record, at " << w.file.size();
    EXPECT_EQ(w.file, all.substr(0, w.file.size())) << n;
    ASSERT_LT(n, 1000) << "the calls never end";
  }
}

TEST(CardWriter, AFailureFromElsewhereDropsTheRecordAtHand) {
  struct Case {
    const char* what;
    std::string before;
    std::size_t partial;  // bytes of the dropped record's one line
  };
  const Case cases[] = {
      {"a record still in the buffer", "", 100},
      {"a record partly in the file already", "", 200000},
      {"appending", "kept\r\n", 200000},
  };
  const std::string first = "#S\r\n#T first\r\n#E\r\n\r\n";
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    if (!c.before.empty()) fs.write("out.ren", c.before);
    LineFiles files(fs);
    {
      CardWriter cards(c.before.empty() ? files.open_for_writing("out.ren") : files.open_for_appending("out.ren"));
      for (const char* line : {"#S", "#T first", "#E", ""}) cards.write_line({line});
      cards.end_record();
      cards.write_line({"#S"});
      cards.write_line({std::string(c.partial, 'p')});
      cards.drop_record();
    }  // closed on the way out, as after a failure
    EXPECT_EQ(fs.read("out.ren"), c.before + first) << c.what;
  }
}

}  // namespace
}  // namespace mail2ren
