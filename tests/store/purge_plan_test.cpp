// The purge's rules as values: what a box file's lines are, what each
// lists, and which lines and message files a plan takes, with no file
// system at all.

#include "store/purge_plan.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "conversion/mail_digest.h"
#include "store/box_file.h"
#include "support/read_in_pieces.h"
#include "text/failure.h"

namespace mail2ren {
namespace {

const std::string head = "[Box]\r\nTitle=inbox\r\n[Mails]\r\n";
using Names = std::vector<std::string>;

using testing::a_few_at_a_time;
const std::size_t reads_of[] = {1, 2, 3, 7, 1 << 20};

TEST(BoxFile, SplitsTheBytesIntoRawLinesAfterTheMailList) {
  struct Case {
    std::string what;
    std::string bytes;
    std::size_t mail_list;  // npos: none
    std::vector<std::string> raw;
    std::vector<bool> ended;
  };
  const std::size_t none = std::string::npos;
  const Case cases[] = {
      {"no mail list", "[Box]\r\nTitle=x\r\n", none, {}, {}},
      {"empty", "", none, {}, {}},
      {"a mail list with nothing in it", head, head.size(), {}, {}},
      {"CR LF, lone CR, lone LF as text", head + "a=R\r\nb=R\rc=R\nd=R\r\n", head.size(),
       {"a=R\r\n", "b=R\r", "c=R\nd=R\r\n"}, {true, true, true}},
      {"a last line without its end", head + "a=R\r\nb=R", head.size(), {"a=R\r\n", "b=R"}, {true, false}},
      {"a last CR may still get its LF", head + "a=R\r", head.size(), {"a=R\r"}, {false}},
      {"a final 26 ends the last line", head + "a=R\x1A", head.size(), {"a=R\x1A"}, {false}},
      {"a NUL in the mail list line", std::string("[Mails\0]\r\na=R\r\n", 15), 10, {"a=R\r\n"}, {true}},
  };
  for (const Case& c : cases) {
    // However the bytes come, a few at a time or all at once, the lines are
    // the same: a line, a CR LF or a final 26 across two reads is one.
    for (const std::size_t most : reads_of) {
      BoxFileReader box(a_few_at_a_time(c.bytes, most), "x.box");
      std::string before;
      const bool has_list = box.read_head([&](std::string_view line) { before += line; });
      EXPECT_EQ(has_list ? before.size() : none, c.mail_list) << c.what << " " << most;
      std::vector<std::string> raw;
      std::vector<bool> ended;
      while (const std::optional<BoxLine> line = box.next_entry()) {
        raw.emplace_back(line->raw);
        ended.push_back(line->ended_for_good);
      }
      EXPECT_EQ(raw, c.raw) << c.what << " " << most;
      EXPECT_EQ(ended, c.ended) << c.what << " " << most;
      EXPECT_EQ(box.bytes().size(), c.bytes.size()) << c.what << " " << most;
      EXPECT_EQ(box.bytes().value(), digest_of_bytes(c.bytes)) << c.what << " " << most;
    }
  }
  // A line's text is without its NULs; its raw bytes keep them.
  const std::string with_nul("a\0=R\r\n", 6);
  BoxLineReader nul(bytes_of(with_nul));
  std::string scratch;
  const std::optional<BoxLine> first = nul.next();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->text(scratch), "a=R");
  EXPECT_EQ(first->raw, std::string("a\0=R\r\n", 6));
  // A line longer than any read.
  const std::string long_line = std::string(200000, 'x') + "\r\n";
  const std::string two_lines = long_line + "y";
  BoxLineReader lines(bytes_of(two_lines));
  EXPECT_EQ(lines.next()->raw, long_line);
  EXPECT_EQ(lines.next()->raw, "y");
  EXPECT_FALSE(lines.next());
}

TEST(BoxFile, AHundredLinesBeforeTheMailListAndNotOneMore) {
  std::string lines;
  for (int i = 0; i < 99; ++i) lines += "k=v\r\n";
  auto head_of = [](const std::string& bytes) {
    BoxFileReader box(bytes_of(bytes), "x.box");
    return box.read_head([](std::string_view) {});
  };
  EXPECT_TRUE(head_of(lines + "[Mails]\r\n"));
  try {
    head_of(lines + "k=v\r\n[Mails]\r\n");
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.number(), error::out_of_range);
    EXPECT_EQ(f.detail(), "x.box");
  }
}

TEST(BoxFile, WhatALineListsIsItsNameOrElseItsText) {
  auto listed = [](std::string_view text) {
    std::vector<std::uint64_t> v;
    append_listed(text, v);
    return v;
  };
  EXPECT_EQ(listed("a=R"), std::vector<std::uint64_t>{listing_of("a")});
  EXPECT_EQ(listed("a=C=x"), std::vector<std::uint64_t>{listing_of("a")});
  EXPECT_EQ(listed("b=R\nc=R"), (std::vector<std::uint64_t>{listing_of("b"), listing_of("c")}));
  // A part without "=" is no listing of the mail of that name, nor of one
  // a bit away.
  for (std::string_view other : {"a", "`", "b", ""}) EXPECT_NE(listed(other)[0], listing_of("a")) << other;
  EXPECT_EQ(listed_in(head.substr(0, 0) + "a=R\r\nb\r\na=C\r\n").size(), 2u);
}

TEST(BoxFile, TheDigestOfItsBytesTellsEveryOtherStartApart) {
  const std::string bytes = head + "a=R\r\nb=C\r\n";
  // Each of these is what a rewritten file's start could hold instead.
  const std::string others[] = {
      head + "a=R\r\nb=R\r\n", head + "a=R\r\nb=C\r", head + "a=R\r\nb=C\r\n\r\n", head + "b=C\r\na=R\r\n",
      std::string(bytes).replace(0, 1, "\x5A"), "", std::string(bytes.size(), '\0'),
  };
  EXPECT_EQ(digest_of_bytes(bytes), digest_of_bytes(std::string(bytes)));
  for (const std::string& other : others) EXPECT_NE(digest_of_bytes(other), digest_of_bytes(bytes)) << other;
  EXPECT_NE(digest_of_bytes(std::string(1, '\0')), digest_of_bytes(std::string(2, '\0')));
  // Digested a piece at a time, the bytes have the same digest.
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    BytesDigest pieces;
    pieces.add(std::string_view(bytes).substr(0, cut));
    pieces.add(std::string_view(bytes).substr(cut));
    EXPECT_EQ(pieces.value(), digest_of_bytes(bytes)) << cut;
    EXPECT_EQ(pieces.size(), bytes.size());
  }
}

/// A plan for `entries` after head, with the message files' states given,
/// following an earlier plan that kept `earlier_kept`, and what it handed on.
struct Planned {
  PurgePlan plan;
  std::string content;
  std::vector<LineFate> fates;
  Names to_delete;
};

Planned plan_for(const std::string& entries, const Names& converted_names,
                 const std::map<std::string, MessageFile>& states = {},
                 const std::vector<std::uint64_t>& earlier_kept = {}, std::size_t most = 1 << 20) {
  ConvertedMails converted;
  for (const std::string& n : converted_names) converted.add(n, FileIdentity{});
  converted.seal();
  Planned planned;
  PlanOutput output;
  output.content = [&](std::string_view bytes) { planned.content += bytes; };
  output.fate = [&](LineFate fate) { planned.fates.push_back(fate); };
  output.to_delete = [&](std::string_view name, const ConvertedMail& mail) {
    EXPECT_EQ(mail.name, digest_of_name(name));
    planned.to_delete.emplace_back(name);
  };
  planned.plan = plan_purge(
      a_few_at_a_time(head + entries, most), "x.box", converted,
      [&](const SjisString& name, const ConvertedMail&) {
        auto it = states.find(name);
        return it == states.end() ? MessageFile::unchanged : it->second;
      },
      earlier_kept, output);
  return planned;
}

TEST(PurgePlan, EachLineGoesOrStaysForItsReason) {
  struct Case {
    std::string what;
    std::string entries;
    Names converted;
    std::map<std::string, MessageFile> states;
    std::string left;
    std::vector<LineFate> fates;
    Names to_delete;
    bool unfinished;
  };
  using F = LineFate;
  const Case cases[] = {
      {"converted lines go, others stay", "a=R\r\nb=C\r\nc=R\r\n", {"a", "c"}, {}, "b=C\r\n",
       {F::removed, F::not_converted, F::removed}, {"a", "c"}, false},
      {"no entry, or a name with a directory part", "junk\r\n..\\a=R\r\na=R\r\n", {"a", "..\\a"}, {}, "junk\r\n..\\a=R\r\n",
       {F::not_an_entry, F::not_an_entry, F::removed}, {"a"}, true},
      {"a changed file keeps its line, a missing one loses it", "a=R\r\nb=R\r\n", {"a", "b"},
       {{"a", MessageFile::changed}, {"b", MessageFile::missing}}, "a=R\r\n", {F::file_changed, F::removed}, {}, false},
      {"a lone LF may hold two entries", "a=R\nb=R\r\n", {"a"}, {}, "a=R\nb=R\r\n", {F::may_hold_two_entries}, {},
       false},
      {"a last line may still grow", "a=R\r\nb=R", {"a", "b"}, {}, "b=R", {F::removed, F::may_still_grow}, {"a"}, true},
      {"a converted mail not listed: maybe unfinished", "a=R\r\n", {"a", "b"}, {}, "", {F::removed}, {"a"}, true},
      {"listed twice and converted twice, to delete twice", "a=R\r\na=C\r\n", {"a", "a"}, {}, "",
       {F::removed, F::removed}, {"a", "a"}, false},
      {"listed twice since it was converted: the second stays", "a=R\r\na=C\r\n", {"a"}, {}, "a=C\r\n",
       {F::removed, F::not_converted}, {"a"}, false},
      {"a NUL in an entry: its name is without it, its line goes whole", std::string("b=C\r\na\0=R\r\nc=R\r\n", 16),
       {"a"}, {}, "b=C\r\nc=R\r\n", {F::not_converted, F::removed, F::not_converted}, {"a"}, false},
  };
  for (const Case& c : cases) {
    for (const std::size_t most : reads_of) {
      const Planned p = plan_for(c.entries, c.converted, c.states, {}, most);
      EXPECT_EQ(p.content, head + c.left) << c.what;
      EXPECT_EQ(p.fates, c.fates) << c.what;
      EXPECT_EQ(p.to_delete, c.to_delete) << c.what;
      EXPECT_EQ(p.plan.may_be_unfinished, c.unfinished) << c.what;
      EXPECT_EQ(p.plan.removes_lines, p.content != head + c.entries) << c.what;
      EXPECT_EQ(p.plan.files_to_delete, c.to_delete.size()) << c.what;
      EXPECT_EQ(p.plan.reading.value(), digest_of_bytes(head + c.entries)) << c.what;
      EXPECT_EQ(p.plan.content.value(), digest_of_bytes(p.content)) << c.what;
    }
  }
}

TEST(PurgePlan, AReadingIsTrustedOnlyWithTheMailListAndAllThatTheEarlierKept) {
  const PurgePlan earlier = plan_for("a=R\r\nb=C\r\nc=R\r\n", {"a"}).plan;
  EXPECT_TRUE(plan_for("b=C\r\nc=R\r\n", {"a"}, {}, earlier.kept).plan.follows);
  EXPECT_TRUE(plan_for("b=R\nc=R\r\nd=R\r\n", {"a"}, {}, earlier.kept).plan.follows);
  EXPECT_FALSE(plan_for("b=C\r\n", {"a"}, {}, earlier.kept).plan.follows);
  // Listed twice, or in another order, is still listed; one of the two
  // missing is missing.
  EXPECT_TRUE(plan_for("c=R\r\nb=C\r\nc=R\r\n", {"a"}, {}, earlier.kept).plan.follows);
  EXPECT_FALSE(plan_for("c=R\r\nc=R\r\n", {"a"}, {}, earlier.kept).plan.follows);
  EXPECT_TRUE(plan_for("", {"a"}).plan.follows);
  ConvertedMails none;
  none.seal();
  const PurgePlan cut = plan_purge(bytes_of("[Box]\r\n"), "x.box", none, {});
  EXPECT_FALSE(cut.follows);
  EXPECT_FALSE(cut.removes_lines);
}

}  // namespace
}  // namespace mail2ren
