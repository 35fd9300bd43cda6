#pragma once
// A box file as bytes, and what its lines list. The purge keeps every byte
// it does not remove, so it reads the file itself rather than its lines: a
// NUL, a lone CR or a lone LF stays where it was. A box file is gone
// through a block at a time, never held whole. Pure: no file is touched.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/mail_digest.h"
#include "text/bytes.h"

namespace mail2ren {

/// Reads the next bytes of a box file into `to`, at most `n`; 0 at its end.
using ReadBytes = std::function<std::size_t(char* to, std::size_t n)>;

/// One line of a box file.
struct BoxLine {
  std::string_view raw;   ///< its bytes with its line end
  std::size_t text_size;  ///< where its text ends and its line end begins
  /// False for a last line that a program may still be writing: it has no
  /// line end, or only a CR that an LF may still follow.
  bool ended_for_good;

  /// The line's text as the line files deliver it: without its NUL bytes,
  /// in `scratch` only when it has any.
  std::string_view text(std::string& scratch) const;
};

/// The lines of a box file, found as its bytes are read, with the digest
/// of every byte read. Holds a block and the longest line, whatever the
/// file's size.
class BoxLineReader {
 public:
  explicit BoxLineReader(ReadBytes read);
  /// The next line, valid until the next call; nothing after the last.
  std::optional<BoxLine> next();
  /// Every byte read so far: the whole file's once next() gave nothing.
  const BytesDigest& bytes() const { return digest_; }

 private:
  ReadBytes read_;
  std::string buffer_;
  std::size_t begin_ = 0;  // where the next line begins in the buffer
  std::size_t end_ = 0;    // how much of the buffer holds bytes read
  bool file_ended_ = false;
  BytesDigest digest_;
};

/// A box file's lines up to and with "[Mails]", then the mail list's. More
/// than a hundred lines before "[Mails]" is error 48, naming the file
/// `name`: the purge ends there before anything changes.
class BoxFileReader {
 public:
  BoxFileReader(ReadBytes read, SjisString name) : lines_(std::move(read)), name_(std::move(name)) {}
  /// The lines before the mail list, with "[Mails]" the last of them;
  /// `to` is called with each line's bytes. False when the file has no
  /// "[Mails]" line: it has no mail list then.
  bool read_head(const std::function<void(std::string_view)>& to);
  /// The next line of the mail list; nothing after the last.
  std::optional<BoxLine> next_entry() { return lines_.next(); }
  /// What was read, once next_entry() gave nothing (or read_head() false).
  const BytesDigest& bytes() const { return lines_.bytes(); }

 private:
  BoxLineReader lines_;
  SjisString name_;
};

/// Bytes of a string, for a box file that is at hand whole.
ReadBytes bytes_of(std::string_view bytes);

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
