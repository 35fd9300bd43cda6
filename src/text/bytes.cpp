#include "text/bytes.h"

#include <cstddef>

#include "text/failure.h"

namespace mail2ren {

namespace {

std::size_t size_of(int n) { return static_cast<std::size_t>(n); }

void require_count(int n) {
  if (n < 0) raise_failure(error::illegal_argument);
}

void require_position(int start) {
  if (start < 1) raise_failure(error::illegal_argument);
}

// Case mapping walks by characters: the second byte of a double-byte
// character may look like an ASCII letter (0x82 0x61 is a full-width "a"
// only as a pair) and must not be touched.
template <char From, char To>
void map_letters_in_place(SjisString& out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto b = static_cast<unsigned char>(out[i]);
    if (is_lead_byte(b)) {
      ++i;
    } else if (out[i] >= From && out[i] <= static_cast<char>(From + 25)) {
      out[i] = static_cast<char>(out[i] - From + To);
    }
  }
}

template <char From, char To>
SjisString map_letters(std::string_view s) {
  SjisString out(s);
  map_letters_in_place<From, To>(out);
  return out;
}

}  // namespace

int byte_length(std::string_view s) { return static_cast<int>(s.size()); }

SjisString byte_left(std::string_view s, int n) {
  require_count(n);
  return SjisString(s.substr(0, size_of(n)));
}

SjisString byte_right(std::string_view s, int n) {
  require_count(n);
  if (size_of(n) >= s.size()) return SjisString(s);
  return SjisString(s.substr(s.size() - size_of(n)));
}

SjisString byte_mid(std::string_view s, int start) {
  require_position(start);
  if (size_of(start) > s.size()) return {};
  return SjisString(s.substr(size_of(start) - 1));
}

SjisString byte_mid(std::string_view s, int start, int n) {
  require_position(start);
  require_count(n);
  if (size_of(start) > s.size()) return {};
  return SjisString(s.substr(size_of(start) - 1, size_of(n)));
}

int byte_find(int start, std::string_view haystack, std::string_view needle) {
  require_position(start);
  if (haystack.empty() || size_of(start) > haystack.size() ||
      needle.size() > haystack.size()) {
    return 0;
  }
  const std::size_t at = haystack.find(needle, size_of(start) - 1);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

std::string_view skip_leading_spaces(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == ' ') {
      ++i;
    } else if (s.substr(i, 2) == full_width_space) {
      i += 2;
    } else {
      break;
    }
  }
  return s.substr(i);
}

SjisString trim_leading_spaces(std::string_view s) { return SjisString(skip_leading_spaces(s)); }

SjisString ascii_upper(std::string_view s) { return map_letters<'a', 'A'>(s); }

SjisString ascii_lower(std::string_view s) { return map_letters<'A', 'a'>(s); }

void make_ascii_lower(SjisString& s) { map_letters_in_place<'A', 'a'>(s); }

}  // namespace mail2ren
