#include "text/chars.h"

#include <array>
#include <cstddef>

#include "text/failure.h"

namespace mail2ren {

namespace {

// Bytes taken by the character that begins at byte offset i (i < s.size()).
// A lead byte at the very end stands alone.
std::size_t char_size_at(std::string_view s, std::size_t i) {
  return is_lead_byte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

// Byte offset of the character at 1-based position `position`; s.size() when
// the text has fewer characters.
std::size_t offset_of_char(std::string_view s, int position) {
  std::size_t i = 0;
  for (int k = 1; k < position && i < s.size(); ++k) i += char_size_at(s, i);
  return i;
}

// Byte length of up to n characters beginning at byte offset `from`.
std::size_t span_of_chars(std::string_view s, std::size_t from, int n) {
  std::size_t i = from;
  for (int k = 0; k < n && i < s.size(); ++k) i += char_size_at(s, i);
  return i - from;
}

// Full-width ASCII; the k-th pair folds to byte 0x20 + k.
constexpr std::string_view full_width_ascii =
    "\x81\x40\x81\x49\x81\x68\x81\x94\x81\x90\x81\x93\x81\x95\x81\x66"  // 　！”＃＄％＆’
    "\x81\x69\x81\x6A\x81\x96\x81\x7B\x81\x43\x81\x7C\x81\x44\x81\x5E"  // （）＊＋，－．／
    "\x82\x4F\x82\x50\x82\x51\x82\x52\x82\x53\x82\x54\x82\x55\x82\x56"  // ０１２３４５６７
    "\x82\x57\x82\x58\x81\x46\x81\x47\x81\x83\x81\x81\x81\x84\x81\x48"  // ８９：；＜＝＞？
    "\x81\x97\x82\x60\x82\x61\x82\x62\x82\x63\x82\x64\x82\x65\x82\x66"  // ＠ＡＢＣＤＥＦＧ
    "\x82\x67\x82\x68\x82\x69\x82\x6A\x82\x6B\x82\x6C\x82\x6D\x82\x6E"  // ＨＩＪＫＬＭＮＯ
    "\x82\x6F\x82\x70\x82\x71\x82\x72\x82\x73\x82\x74\x82\x75\x82\x76"  // ＰＱＲＳＴＵＶＷ
    "\x82\x77\x82\x78\x82\x79\x81\x6D\x81\x8F\x81\x6E\x81\x4F\x81\x51"  // ＸＹＺ［￥］＾＿
    "\x81\x4D\x82\x81\x82\x82\x82\x83\x82\x84\x82\x85\x82\x86\x82\x87"  // ｀ａｂｃｄｅｆｇ
    "\x82\x88\x82\x89\x82\x8A\x82\x8B\x82\x8C\x82\x8D\x82\x8E\x82\x8F"  // ｈｉｊｋｌｍｎｏ
    "\x82\x90\x82\x91\x82\x92\x82\x93\x82\x94\x82\x95\x82\x96\x82\x97"  // ｐｑｒｓｔｕｖｗ
    "\x82\x98\x82\x99\x82\x9A\x81\x6F\x81\x62\x81\x70\x81\x50";         // ｘｙｚ｛｜｝￣

// Katakana and Japanese punctuation; the k-th pair folds to byte 0xA1 + k.
constexpr std::string_view full_width_katakana =
    "\x81\x42\x81\x75\x81\x76\x81\x41\x81\x45\x83\x92\x83\x40\x83\x42"  // 。「」、・ヲァィ
    "\x83\x44\x83\x46\x83\x48\x83\x83\x83\x85\x83\x87\x83\x62\x81\x5B"  // ゥェォャュョッー
    "\x83\x41\x83\x43\x83\x45\x83\x47\x83\x49\x83\x4A\x83\x4C\x83\x4E"  // アイウエオカキク
    "\x83\x50\x83\x52\x83\x54\x83\x56\x83\x58\x83\x5A\x83\x5C\x83\x5E"  // ケコサシスセソタ
    "\x83\x60\x83\x63\x83\x65\x83\x67\x83\x69\x83\x6A\x83\x6B\x83\x6C"  // チツテトナニヌネ
    "\x83\x6D\x83\x6E\x83\x71\x83\x74\x83\x77\x83\x7A\x83\x7D\x83\x7E"  // ノハヒフヘホマミ
    "\x83\x80\x83\x81\x83\x82\x83\x84\x83\x86\x83\x88\x83\x89\x83\x8A"  // ムメモヤユヨラリ
    "\x83\x8B\x83\x8C\x83\x8D\x83\x8F\x83\x93\x81\x4A\x81\x4B";         // ルレロワン゛゜

// Voiced katakana: the unvoiced form is the code just below, then the voicing
// mark 0xDE (ﾞ).
constexpr std::string_view voiced_katakana =
    "\x83\x4B\x83\x4D\x83\x4F\x83\x51\x83\x53\x83\x55\x83\x57\x83\x59\x83\x5B\x83\x5D"  // ガギグゲゴザジズゼゾ
    "\x83\x5F\x83\x61\x83\x64\x83\x66\x83\x68\x83\x6F\x83\x72\x83\x75\x83\x78\x83\x7B";  // ダヂヅデドバビブベボ

// Semi-voiced katakana: the plain form is two codes below, then the mark 0xDF (ﾟ).
constexpr std::string_view semi_voiced_katakana =
    "\x83\x70\x83\x73\x83\x76\x83\x79\x83\x7C";  // パピプペポ

static_assert(full_width_ascii.size() == 2 * 95);
static_assert(full_width_katakana.size() == 2 * 63);
static_assert(voiced_katakana.size() == 2 * 20);
static_assert(semi_voiced_katakana.size() == 2 * 5);

// Every folded character has lead byte 0x81, 0x82 or 0x83, so one flat table
// over those three lead bytes answers each lookup in one step.
constexpr unsigned first_folded_lead = 0x81;
constexpr unsigned folded_leads = 3;

struct Folding {
  unsigned char first = 0;   // 0: not folded
  unsigned char second = 0;  // 0: the folding is one byte
};

using FoldingTable = std::array<Folding, folded_leads * 256>;

constexpr std::size_t folding_index(unsigned char lead, unsigned char trail) {
  return (lead - first_folded_lead) * 256u + trail;
}

constexpr bool folds(unsigned char lead) {
  return lead >= first_folded_lead && lead < first_folded_lead + folded_leads;
}

// The first table that holds a character decides its folding, so an entry
// already set is never replaced.
constexpr void add_singles(FoldingTable& table, std::string_view pairs, unsigned first_byte) {
  for (std::size_t k = 0; k < pairs.size() / 2; ++k) {
    Folding& f = table[folding_index(static_cast<unsigned char>(pairs[2 * k]),
                                     static_cast<unsigned char>(pairs[2 * k + 1]))];
    if (f.first == 0) f.first = static_cast<unsigned char>(first_byte + k);
  }
}

constexpr void add_marked(FoldingTable& table, std::string_view pairs, unsigned below,
                          unsigned char mark) {
  for (std::size_t k = 0; k < pairs.size() / 2; ++k) {
    const auto lead = static_cast<unsigned char>(pairs[2 * k]);
    const auto trail = static_cast<unsigned char>(pairs[2 * k + 1]);
    const Folding base = table[folding_index(lead, static_cast<unsigned char>(trail - below))];
    Folding& f = table[folding_index(lead, trail)];
    if (f.first == 0) f = Folding{base.first, mark};
  }
}

constexpr FoldingTable make_folding_table() {
  FoldingTable table{};
  add_singles(table, full_width_ascii, 0x20);
  add_singles(table, full_width_katakana, 0xA1);
  add_marked(table, voiced_katakana, 1, 0xDE);
  add_marked(table, semi_voiced_katakana, 2, 0xDF);
  return table;
}

constexpr FoldingTable folding_table = make_folding_table();

constexpr bool every_marked_base_is_katakana() {
  for (const Folding& f : folding_table) {
    if (f.second != 0 && (f.first < 0xB6 || f.first > 0xCE)) return false;
  }
  return true;
}
static_assert(every_marked_base_is_katakana(),
              "a voiced or semi-voiced katakana must rest on a half-width one");

}  // namespace

int char_count(std::string_view s) {
  int count = 0;
  for (std::size_t i = 0; i < s.size(); i += char_size_at(s, i)) ++count;
  return count;
}

SjisString char_left(std::string_view s, int n) {
  if (n < 0) raise_failure(error::illegal_argument);
  return SjisString(s.substr(0, span_of_chars(s, 0, n)));
}

SjisString char_mid(std::string_view s, int start, int n) {
  if (start < 1 || n < 0) raise_failure(error::illegal_argument);
  const std::size_t from = offset_of_char(s, start);
  return SjisString(s.substr(from, span_of_chars(s, from, n)));
}

int char_find(int start, std::string_view haystack, std::string_view needle) {
  if (start < 1) raise_failure(error::illegal_argument);
  if (haystack.empty() || needle.size() > haystack.size()) return 0;
  std::size_t boundary = offset_of_char(haystack, start);
  if (boundary >= haystack.size()) return 0;
  if (needle.empty()) return start;

  // Let the byte search find candidates and keep walking the characters up
  // to each one: a match that starts on a trail byte is skipped, and the walk
  // never goes back, so the whole search stays linear in the characters.
  int position = start;
  while (boundary < haystack.size()) {
    const std::size_t hit = haystack.find(needle, boundary);
    if (hit == std::string_view::npos) return 0;
    while (boundary < hit) {
      boundary += char_size_at(haystack, boundary);
      ++position;
    }
    if (boundary == hit) return position;
  }
  return 0;
}

int is_double_byte_char(std::string_view s, int n) {
  if (n < 1) raise_failure(error::illegal_argument);
  const std::size_t at = offset_of_char(s, n);
  if (at >= s.size()) raise_failure(error::illegal_argument);
  return is_lead_byte(static_cast<unsigned char>(s[at])) ? 1 : 0;
}

SjisString trim_spaces(std::string_view s) {
  const std::size_t begin = s.size() - skip_leading_spaces(s).size();
  std::size_t i = begin;
  // Walking by characters keeps a 0x40 that completes another double-byte
  // character (ァ is 0x83 0x40) from being read as half of a full-width space.
  std::size_t run = std::string_view::npos;
  while (i < s.size()) {
    const std::size_t size = char_size_at(s, i);
    const bool space = (size == 1 && s[i] == ' ') || (size == 2 && s.substr(i, 2) == full_width_space);
    if (!space) {
      run = std::string_view::npos;
    } else if (run == std::string_view::npos) {
      run = i;
    }
    i += size;
  }
  const std::size_t end = run == std::string_view::npos ? s.size() : run;
  return SjisString(s.substr(begin, end - begin));
}

SjisString to_half_width(std::string_view s) {
  SjisString out;
  to_half_width(s, out);
  return out;
}

void to_half_width(std::string_view s, SjisString& out) {
  out.clear();
  out.reserve(s.size());
  // The characters that stay as they are go out in runs, not one by one.
  std::size_t kept_from = 0;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t size = char_size_at(s, i);
    const auto lead = static_cast<unsigned char>(s[i]);
    if (size == 2 && folds(lead)) {
      const Folding f = folding_table[folding_index(lead, static_cast<unsigned char>(s[i + 1]))];
      if (f.first != 0) {
        out.append(s.substr(kept_from, i - kept_from));
        out.push_back(static_cast<char>(f.first));
        if (f.second != 0) out.push_back(static_cast<char>(f.second));
        i += 2;
        kept_from = i;
        continue;
      }
    }
    i += size;
  }
  out.append(s.substr(kept_from));
}

}  // namespace mail2ren
