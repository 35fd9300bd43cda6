/*
 * Feeds lists of mail names to the matcher and checks which converted mail it hands out for each
 * box entry. The helper adds and seals the converted mails, takes one per entry in order, and
 * turns each answer back into a place in the list, so a case is written as plain numbers. The
 * first test covers order, duplicates and strangers in short lists; the second covers gaps
 * measured against the matcher's reach.
 */
#include "store/converted_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "conversion/mail_digest.h"

namespace mail2ren {
namespace {

using Names = std::vector<std::string>;

/// The file each converted mail was converted from: its place in the list.
FileIdentity nth(std::size_t n) {
  // Place 0 gets file 1, place 1 gets file 2 and so on, so two converted mails with the same name
  // still differ by file.
  FileIdentity id;
  id.file = n + 1;
  return id;
}

/// Which converted mail (by its place) each entry stands for, -1 for none,
/// and how many converted mails none stood for.
struct Matched {
  std::vector<int> places;
  std::size_t not_taken;
  bool operator==(const Matched&) const = default;
};

Matched match(const Names& converted_names, const Names& entries) {
  ConvertedMails converted;
  for (std::size_t i = 0; i < converted_names.size(); ++i) converted.add(converted_names[i], nth(i));
  converted.seal();
  // The matcher returns digests, not places, so this map leads from a file's digest back to its
  // place.
  std::unordered_map<std::uint64_t, int> place_of_file;
  for (std::size_t i = 0; i < converted_names.size(); ++i) place_of_file[digest_of_file(nth(i))] = static_cast<int>(i);
  ConvertedMatch match(converted);
  Matched matched;
  for (const std::string& entry : entries) {
    const std::optional<ConvertedMail> mail = match.take(entry);
    if (mail) {
      // The place below comes from the file digest alone, so the name is checked separately.
      EXPECT_EQ(mail->name, digest_of_name(entry));
    }
    matched.places.push_back(mail ? place_of_file.at(mail->file) : -1);
  }
  matched.not_taken = match.not_taken();
  return matched;
}

// Lets a failed comparison print readably: places 0, -1, 1 with none left over print as "0 -1 1 |
// 0".
std::ostream& operator<<(std::ostream& out, const Matched& m) {
  for (int p : m.places) out << p << ' ';
  return out << "| " << m.not_taken;
}

TEST(ConvertedMatch, EachEntryFindsItsConvertedMailOnce) {
  struct Case {
    const char* what;
    Names converted;
    Names entries;
    Matched matched;
  };
  const Case cases[] = {
      {"as converted", {"a", "b", "c"}, {"a", "b", "c"}, {{0, 1, 2}, 0}},
      {"some removed since", {"a", "b", "c", "d"}, {"b", "d"}, {{1, 3}, 2}},
      {"some added since", {"a", "b"}, {"x", "a", "y", "b", "z"}, {{-1, 0, -1, 1, -1}, 0}},
      {"moved", {"a", "b", "c"}, {"c", "a", "b"}, {{2, 0, 1}, 0}},
      {"listed twice, converted twice: in their order", {"a", "b", "a"}, {"a", "a", "b"}, {{0, 2, 1}, 0}},
      {"listed twice, converted once", {"a", "b"}, {"a", "a", "b"}, {{0, -1, 1}, 0}},
      {"nothing converted", {}, {"a"}, {{-1}, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(match(c.converted, c.entries), c.matched) << c.what;
}

TEST(ConvertedMatch, AMailIsFoundPastAnyRunOfRemovedEntriesButNotFarBehind) {
  const std::size_t reach = ConvertedMatch::reach;
  Names converted;
  for (std::size_t i = 0; i < 4 * reach; ++i) converted.push_back("m" + std::to_string(i));
  struct Case {
    const char* what;
    std::size_t from;     // the converted mails from this one on...
    std::size_t removed;  // ...that the box file no longer lists
  };
  // Sizes follow the reach, so the cases stay on both sides of it if the constant changes.
  const Case cases[] = {
      {"a few removed at the start", 0, 10},
      {"as many as the reach", 0, reach - 1},
      {"more than the reach", 0, reach + 1},
      {"twice the reach, in the middle", reach / 2, 2 * reach + 5},
      {"all but the last", 0, 4 * reach - 1},
  };
  for (const Case& c : cases) {
    Names entries(converted.begin(), converted.begin() + static_cast<std::ptrdiff_t>(c.from));
    // Leaves out the mails from c.from up to c.from + c.removed; each one left out must later
    // count as not taken.
    entries.insert(entries.end(), converted.begin() + static_cast<std::ptrdiff_t>(c.from + c.removed),
                   converted.end());
    const Matched m = match(converted, entries);
    EXPECT_EQ(std::count(m.places.begin(), m.places.end(), -1), 0) << c.what;
    EXPECT_EQ(m.not_taken, c.removed) << c.what;
  }
  // Entries never converted among them, and one moved far behind the
  // others: the converted ones in between are found, that one is not.
  Names moved{"new1"};
  // m0 is skipped here and appended last. With "new1" at place 0, "new2" lands exactly at index
  // reach. The three misses are these two and m0, and only m0 is a converted mail left over.
  moved.insert(moved.end(), converted.begin() + 1, converted.end());
  moved.insert(moved.begin() + static_cast<std::ptrdiff_t>(reach), "new2");
  moved.push_back(converted.front());
  const Matched m = match(converted, moved);
  EXPECT_EQ(std::count(m.places.begin(), m.places.end(), -1), 3);
  EXPECT_EQ(m.places.front(), -1);
  EXPECT_EQ(m.places[reach], -1);
  EXPECT_EQ(m.places.back(), -1);
  EXPECT_EQ(m.not_taken, 1u);
}

}  // namespace
}  // namespace mail2ren
