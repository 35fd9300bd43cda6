#pragma once
// What the fuzz targets share: the tests' scripted terminal (their AL-Mail
// directories live on the tests' in-memory file system) and small reference
// readings of the line and field rules, written from the rules themselves
// and not from the code under test, so that a target can compare what the
// program does with what it should do.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/scripted_terminal.h"

namespace mail2ren::fuzz {

using testing::ScriptedTerminal;

/// Reports a broken property and aborts, so that libFuzzer keeps the input.
[[noreturn]] void property_failed(const char* file, int line, const char* what, std::string_view detail = {});

#define FUZZ_CHECK(cond) \
  do {                   \
    if (!(cond)) ::mail2ren::fuzz::property_failed(__FILE__, __LINE__, #cond); \
  } while (0)
#define FUZZ_CHECK_EQ(a, b)                                                                   \
  do {                                                                                        \
    if (!((a) == (b)))                                                                        \
      ::mail2ren::fuzz::property_failed(__FILE__, __LINE__, #a " == " #b,                     \
                                        ::mail2ren::fuzz::show(a) + " vs " + ::mail2ren::fuzz::show(b)); \
  } while (0)

std::string show(std::string_view bytes);
std::string show(long long n);
inline std::string show(int n) { return show(static_cast<long long>(n)); }
inline std::string show(std::size_t n) { return show(static_cast<long long>(n)); }
inline std::string show(bool b) { return b ? "true" : "false"; }
std::string show(const std::vector<std::string>& lines);

/// Reads lines from bytes by the line-file rules: CR or CR LF ends a line,
/// a lone LF is text, NUL is dropped, a 26 that is the last byte ends the
/// line and any other 26 is text; the end of the bytes ends the last line.
class ReferenceReader {
 public:
  explicit ReferenceReader(std::string_view bytes) : bytes_(bytes) {}
  /// The next line; nothing when every byte has been read (where the
  /// program raises 54).
  std::optional<std::string> read_line();
  /// At most one unread byte remains.
  bool at_end() const { return position_ + 1 >= bytes_.size(); }
  bool at_end_exactly() const { return position_ >= bytes_.size(); }
  std::size_t position() const { return position_; }

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;
};

/// The lines a loop of "read a line until at_end" delivers from the start.
std::vector<std::string> reference_lines_until_at_end(std::string_view bytes);

/// A lead byte of a double-byte character.
bool lead_byte(unsigned char b);
/// The byte offsets where the characters of s begin, plus s.size() at the end.
std::vector<std::size_t> character_starts(std::string_view s);
/// Leading spaces and full-width spaces removed.
std::string_view without_leading_spaces(std::string_view s);
/// CUTS as the field rules give it: at most width bytes, never half a
/// character, a space where a character had to go.
std::string reference_cuts(std::string_view s, std::size_t width);
/// UNQUOTE; a lone quote gives the empty name.
std::string reference_unquote(std::string_view s);
/// A name without directory part that is not "." or "..".
bool reference_bare_name(std::string_view name);

}  // namespace mail2ren::fuzz
