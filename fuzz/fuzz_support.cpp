#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Fake stacks for use-after-return make every call with a local buffer
// several times slower, and no code here returns the address of a local.
extern "C" const char* __asan_default_options() { return "detect_stack_use_after_return=0"; }

namespace mail2ren::fuzz {

void property_failed(const char* file, int line, const char* what, std::string_view detail) {
  std::fprintf(stderr, "\n*** property broken at %s:%d: %s\n", file, line, what);
  if (!detail.empty()) std::fprintf(stderr, "    %.*s\n", static_cast<int>(std::min<std::size_t>(detail.size(), 4000)), detail.data());
  std::abort();
}

std::string show(std::string_view bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
    if (out.size() > 600) {
      out += "...";
      break;
    }
  }
  return out + "\"";
}

std::string show(long long n) { return std::to_string(n); }

std::string show(const std::vector<std::string>& lines) {
  std::string out = "[";
  for (const std::string& l : lines) out += show(l) + ",";
  return out + "]";
}

std::optional<std::string> ReferenceReader::read_line() {
  if (position_ >= bytes_.size()) return std::nullopt;
  std::string line;
  const std::size_t size = bytes_.size();
  while (position_ < size) {
    // The bytes up to the next CR, NUL or 26 go in as they are.
    std::size_t stop = position_;
    while (stop < size && bytes_[stop] != '\r' && bytes_[stop] != '\0' && bytes_[stop] != 26) ++stop;
    line.append(bytes_.substr(position_, stop - position_));
    position_ = stop;
    if (position_ == size) break;
    char c = bytes_[position_++];
    if (c == '\r') {
      if (position_ < size && bytes_[position_] == '\n') ++position_;
      return line;
    }
    if (c == 26) {
      if (position_ == size) return line;
      line.push_back(c);
    }
  }
  return line;
}

std::vector<std::string> reference_lines_until_at_end(std::string_view bytes) {
  ReferenceReader r(bytes);
  std::vector<std::string> lines;
  while (!r.at_end()) lines.push_back(*r.read_line());
  return lines;
}

bool lead_byte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

std::vector<std::size_t> character_starts(std::string_view s) {
  std::vector<std::size_t> starts;
  std::size_t i = 0;
  while (i < s.size()) {
    starts.push_back(i);
    i += (lead_byte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ? 2 : 1;
  }
  starts.push_back(s.size());
  return starts;
}

std::string_view without_leading_spaces(std::string_view s) {
  std::size_t i = 0;
  for (;;) {
    if (i < s.size() && s[i] == ' ') {
      ++i;
    } else if (i + 1 < s.size() && static_cast<unsigned char>(s[i]) == 0x81 && static_cast<unsigned char>(s[i + 1]) == 0x40) {
      i += 2;
    } else {
      break;
    }
  }
  return s.substr(i);
}

std::string reference_cuts(std::string_view s, std::size_t width) {
  if (s.size() <= width) return std::string(s);
  // Does a character start at byte offset width - 1 and take two bytes?
  std::vector<std::size_t> starts = character_starts(s);
  for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
    if (starts[k] == width - 1 && starts[k + 1] == width + 1) return std::string(s.substr(0, width - 1)) + " ";
  }
  return std::string(s.substr(0, width));
}

std::string reference_unquote(std::string_view s) {
  std::string_view lead_trimmed = without_leading_spaces(s);
  // Trailing run of spaces, walked by characters.
  std::vector<std::size_t> starts = character_starts(lead_trimmed);
  std::size_t cut = lead_trimmed.size();
  bool open = false;
  for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
    std::string_view ch = lead_trimmed.substr(starts[k], starts[k + 1] - starts[k]);
    bool space = ch == " " || ch == "\x81\x40";
    if (space && !open) {
      open = true;
      cut = starts[k];
    } else if (!space) {
      open = false;
      cut = lead_trimmed.size();
    }
  }
  std::string_view t = lead_trimmed.substr(0, cut);
  std::vector<std::size_t> ts = character_starts(t);
  std::size_t chars = ts.size() - 1;
  auto char_at = [&](std::size_t k) { return t.substr(ts[k], ts[k + 1] - ts[k]); };
  bool has_quote = false;
  std::size_t second_quote = 0;  // 1-based character position from the second on
  for (std::size_t k = 0; k < chars; ++k) {
    if (char_at(k) == "\"") {
      has_quote = true;
      if (k >= 1 && second_quote == 0) second_quote = k + 1;
    }
  }
  if (!has_quote) return std::string(s);
  std::size_t e = second_quote != 0 ? second_quote : chars;
  // A lone quote leaves no name (the program's choice over an error 5 that
  // would stop the conversion of real mail).
  if (e < 2) return std::string();
  std::size_t n = e - 2;
  if (chars < 2) return std::string();
  std::size_t from = ts[1];
  std::size_t to = ts[std::min(chars, 1 + n)];
  return std::string(t.substr(from, to - from));
}

bool reference_bare_name(std::string_view name) {
  if (name == "." || name == "..") return false;
  // A POSIX file system splits at every "/", character or not.
  if (name.find_first_of("/:") != std::string_view::npos) return false;
  std::vector<std::size_t> starts = character_starts(name);
  for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
    std::string_view ch = name.substr(starts[k], starts[k + 1] - starts[k]);
    if (ch == "\\" || ch == "/" || ch == ":") return false;
  }
  return true;
}

}  // namespace mail2ren::fuzz
