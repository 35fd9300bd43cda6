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
#include "text/failure.h"

namespace mail2ren {
namespace {

const std::string head = "[Box]\r\nTitle=inbox\r\n[Mails]\r\n";
using Names = std::vector<std::string>;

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
    const BoxReading box = read_box_file(c.bytes, "x.box");
    EXPECT_EQ(box.mail_list.value_or(none), c.mail_list) << c.what;
    std::vector<std::string> raw;
    std::vector<bool> ended;
    for (const BoxLine& line : box.entries()) {
      raw.emplace_back(box.raw(line));
      ended.push_back(box.ended_for_good(line));
    }
    EXPECT_EQ(raw, c.raw) << c.what;
    EXPECT_EQ(ended, c.ended) << c.what;
    EXPECT_EQ(box.entries().size(), c.raw.size()) << c.what;
  }
  // A line's text is without its NULs; its raw bytes keep them.
  const BoxReading nul = read_box_file(head + std::string("a\0=R\r\n", 6), "x.box");
  std::string scratch;
  const BoxLine first = *nul.entries().begin();
  EXPECT_EQ(nul.text(first, scratch), "a=R");
  EXPECT_EQ(nul.raw(first), std::string("a\0=R\r\n", 6));
}

TEST(BoxFile, AHundredLinesBeforeTheMailListAndNotOneMore) {
  std::string lines;
  for (int i = 0; i < 99; ++i) lines += "k=v\r\n";
  EXPECT_TRUE(read_box_file(lines + "[Mails]\r\n", "x.box").mail_list);
  try {
    read_box_file(lines + "k=v\r\n[Mails]\r\n", "x.box");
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
}

/// A plan for `entries` after head, with the message files' states given,
/// following an earlier plan that kept `earlier_kept`.
PurgePlan plan_for(const std::string& entries, const Names& converted_names,
                   const std::map<std::string, MessageFile>& states = {},
                   const std::vector<std::uint64_t>& earlier_kept = {}) {
  ConvertedMails converted;
  for (const std::string& n : converted_names) converted.add(n, FileIdentity{});
  converted.seal();
  return plan_purge(
      read_box_file(head + entries, "x.box"), converted,
      [&](std::size_t, const SjisString& name) {
        auto it = states.find(name);
        return it == states.end() ? MessageFile::unchanged : it->second;
      },
      earlier_kept);
}

/// The names the plan deletes, read where its lines stand.
Names names_to_delete(const PurgePlan& plan) {
  Names names;
  std::string scratch;
  for (const std::uint32_t line : plan.to_delete) names.emplace_back(entry_name_at(plan.reading.bytes, line, scratch));
  return names;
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
      {"listed twice, to delete twice", "a=R\r\na=C\r\n", {"a"}, {}, "", {F::removed, F::removed}, {"a", "a"}, false},
      {"a NUL in an entry: its name is without it, its line goes whole", std::string("b=C\r\na\0=R\r\nc=R\r\n", 16),
       {"a"}, {}, "b=C\r\nc=R\r\n", {F::not_converted, F::removed, F::not_converted}, {"a"}, false},
  };
  for (const Case& c : cases) {
    const PurgePlan plan = plan_for(c.entries, c.converted, c.states);
    EXPECT_EQ(plan.content, head + c.left) << c.what;
    EXPECT_EQ(plan.fates, c.fates) << c.what;
    EXPECT_EQ(names_to_delete(plan), c.to_delete) << c.what;
    EXPECT_EQ(plan.may_be_unfinished, c.unfinished) << c.what;
    EXPECT_EQ(plan.removes_lines, plan.content != plan.reading.bytes) << c.what;
  }
}

TEST(PurgePlan, AReadingIsTrustedOnlyWithTheMailListAndAllThatTheEarlierKept) {
  const PurgePlan earlier = plan_for("a=R\r\nb=C\r\nc=R\r\n", {"a"});
  EXPECT_TRUE(plan_for("b=C\r\nc=R\r\n", {"a"}, {}, earlier.kept).follows);
  EXPECT_TRUE(plan_for("b=R\nc=R\r\nd=R\r\n", {"a"}, {}, earlier.kept).follows);
  EXPECT_FALSE(plan_for("b=C\r\n", {"a"}, {}, earlier.kept).follows);
  // Listed twice, or in another order, is still listed; one of the two
  // missing is missing.
  EXPECT_TRUE(plan_for("c=R\r\nb=C\r\nc=R\r\n", {"a"}, {}, earlier.kept).follows);
  EXPECT_FALSE(plan_for("c=R\r\nc=R\r\n", {"a"}, {}, earlier.kept).follows);
  EXPECT_TRUE(plan_for("", {"a"}).follows);
  ConvertedMails none;
  none.seal();
  const PurgePlan cut = plan_purge(read_box_file("[Box]\r\n", "x.box"), none, {});
  EXPECT_FALSE(cut.follows);
  EXPECT_FALSE(cut.removes_lines);
}

TEST(BoxFile, AnEntrysNameIsReadWhereItsLineBegins) {
  struct Case {
    std::string what;
    std::string bytes;
    std::size_t line_begin;
    std::string name;
  };
  const std::string nul_name("ab\0c=R\r\n", 8);
  const Case cases[] = {
      {"the first line", "a=R\r\nbc=C\r\n", 0, "a"},
      {"a later line, up to its first \"=\"", "a=R\r\nbc=C=x\r\n", 5, "bc"},
      {"a last line without its end", "a=R\r\nbc=C", 5, "bc"},
      {"a lone LF is text, before or after the \"=\"", "a=R\nb=R\r\n", 0, "a"},
      {"an empty name", "=R\r\n", 0, ""},
      {"the NULs of the raw line are no part of it", nul_name + "d=R\r\n", 0, "abc"},
      {"a line after one with NULs", nul_name + "d=R\r\n", 8, "d"},
  };
  for (const Case& c : cases) {
    std::string scratch;
    EXPECT_EQ(entry_name_at(c.bytes, c.line_begin, scratch), c.name) << c.what;
  }
}

}  // namespace
}  // namespace mail2ren
