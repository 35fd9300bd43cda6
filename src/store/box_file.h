#pragma once
// A box file as bytes, and what its lines list. The purge keeps every byte
// it does not remove, so it reads the file itself rather than its lines: a
// NUL, a lone CR or a lone LF stays where it was. Pure: no file is touched.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/bytes.h"
#include "text/line_ends.h"

namespace mail2ren {

/// One line of a box file where it lies in the bytes.
struct BoxLine {
  std::size_t begin;     ///< its first byte
  std::size_t text_end;  ///< where its text ends and its line end begins
  std::size_t end;       ///< just after its line end
};

/// The lines of a box file's bytes from one place on, each found as it is
/// come to: a folder's lines are never all held at once.
class BoxLines {
 public:
  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = BoxLine;
    using difference_type = std::ptrdiff_t;
    using pointer = const BoxLine*;
    using reference = const BoxLine&;
    const_iterator(std::string_view bytes, std::size_t at) : bytes_(bytes) { find(at); }
    const BoxLine& operator*() const { return line_; }
    const BoxLine* operator->() const { return &line_; }
    const_iterator& operator++() {
      find(line_.end);
      return *this;
    }
    bool operator==(const const_iterator& other) const { return line_.begin == other.line_.begin; }

   private:
    void find(std::size_t at);
    std::string_view bytes_;
    BoxLine line_{};
  };

  BoxLines(std::string_view bytes, std::size_t from) : bytes_(bytes), from_(from) {}
  const_iterator begin() const { return {bytes_, from_}; }
  const_iterator end() const { return {bytes_, bytes_.size()}; }
  /// How many there are, counted by going through them.
  std::size_t size() const;

 private:
  std::string_view bytes_;
  std::size_t from_;
};

/// One reading of a box file.
struct BoxReading {
  std::string bytes;
  /// Just after the "[Mails]" line; nothing when the bytes have none.
  std::optional<std::size_t> mail_list;
  /// The lines after it (none without it); they last as long as the bytes.
  BoxLines entries() const { return BoxLines(bytes, mail_list.value_or(bytes.size())); }

  std::string_view raw(const BoxLine& line) const {
    return std::string_view(bytes).substr(line.begin, line.end - line.begin);
  }
  /// The line's text as the line files deliver it: without its NUL bytes.
  std::string_view text(const BoxLine& line, std::string& scratch) const;
  /// False for a last line that a program may still be writing.
  bool ended_for_good(const BoxLine& line) const {
    return line_ended_for_good(bytes, LineSpan{line.text_end, line.end});
  }
};

/// The reading of a box file's bytes. More than a hundred lines before
/// "[Mails]" is error 48, and a box file of 4 GiB or more (whose lines a
/// purge finds by 32-bit offsets) error 7, each naming the file `name`: the
/// purge ends there before anything changes.
BoxReading read_box_file(std::string bytes, const SjisString& name);

/// The message name of the entry line that begins at `line_begin` in a box
/// file's `bytes`: what stands before its first "=" (the whole text for a
/// line without one), without the raw line's NULs. The view lasts as long as
/// the bytes and `scratch`.
std::string_view entry_name_at(std::string_view bytes, std::size_t line_begin, std::string& scratch);

/// Appends to `to` the digest of what stands for each mail a line's text
/// lists: its message name, or the text of a part that is no entry. A line
/// holding a lone LF lists what stands on each side of it, as a mail client
/// that splits lines there would see it.
void append_listed(std::string_view text, std::vector<std::uint64_t>& to);

/// The digest under which append_listed gives a message name.
std::uint64_t listing_of(std::string_view message_name);

/// Every mail that the lines of `bytes` list, as append_listed gives
/// them, sorted and each once.
std::vector<std::uint64_t> listed_in(std::string_view bytes);

/// Sorts the digests and keeps each once.
void sort_unique(std::vector<std::uint64_t>& digests);

}  // namespace mail2ren
