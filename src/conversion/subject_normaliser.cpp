#include "conversion/subject_normaliser.h"

#include <algorithm>
#include <array>

#include "text/bytes.h"
#include "text/chars.h"

namespace mail2ren {

namespace {

// Only these folders carry mailing lists whose tag would split a thread.
constexpr std::array<std::string_view, 3> tag_folders = {"fpr", "ariadnet", "almail"};

// Bytes that may stand between "Re" and its colon: Re*3:, Re^2:, Re[2]:.
constexpr std::string_view reply_marks = "*^[";

constexpr int keyword_limit = 50;

bool is_tag_folder(std::string_view title) {
  for (std::string_view folder : tag_folders) {
    if (title == folder) return true;
  }
  return false;
}

// The prefix removal works on views that only ever move forward
// (skip_leading_spaces), so a subject of thousands of stacked "Re:" stays
// linear; trim_leading_spaces would copy the whole rest on every round.
std::string_view drop_list_tag(std::string_view keyword) {
  if (keyword.empty() || keyword.front() != '[') return keyword;
  // A bytewise search: the second byte of a character such as 0x83 0x5D
  // counts as the closing bracket, as it always has.
  const int close = byte_find(1, keyword, "]");
  if (close == 0) return keyword;
  return skip_leading_spaces(keyword.substr(static_cast<std::size_t>(close)));
}

// One "Re:" (or "Re*3:", "Re[ML]:") off the front; the same view when none.
std::string_view drop_reply_prefix(std::string_view keyword) {
  if (ascii_upper(byte_left(keyword, 2)) != "RE") return keyword;
  const int colon = byte_find(1, keyword, ":");
  if (colon == 3) return skip_leading_spaces(keyword.substr(3));
  // With a reply mark as third byte everything up to the first colon goes,
  // whatever stands between; without one "Report: x" must survive.
  if (colon > 3 && reply_marks.find(keyword[2]) != std::string_view::npos) {
    return skip_leading_spaces(keyword.substr(static_cast<std::size_t>(colon)));
  }
  return keyword;
}

}  // namespace

SjisString normalise_subject(std::string_view keyword, std::string_view folder_title) {
  SjisString folded;
  normalise_subject(keyword, folder_title, folded);
  return folded;
}

void normalise_subject(std::string_view keyword, std::string_view folder_title, SjisString& folded) {
  // The tag is looked for before any prefix goes: "Re: [almail 42] x" keeps it.
  if (is_tag_folder(folder_title)) keyword = drop_list_tag(keyword);

  // Every removal takes at least the three bytes up to a colon, so this ends.
  for (;;) {
    const std::string_view shorter = drop_reply_prefix(keyword);
    if (shorter.size() == keyword.size()) break;
    keyword = shorter;
  }

  // A plain byte cut before folding, so it may leave the lead byte of a
  // character alone at the end; the keyword has always been this way.
  to_half_width(keyword.substr(0, std::min<std::size_t>(keyword.size(), keyword_limit)), folded);
  make_ascii_lower(folded);
  folded += "  ";
}

}  // namespace mail2ren
