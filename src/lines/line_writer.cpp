#include "lines/line_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lines/open_line_file.h"
#include "text/failure.h"

namespace mail2ren {

using lines::block_size;

namespace {
/// Cards leave in writes of this size, each ending on a multiple of it.
constexpr std::size_t write_block_size = 256 * 1024;

/// Copies `n` bytes, sizeof(Word) <= n <= 2 * sizeof(Word), as the first
/// and the last Word of them, which overlap where n is less than two.
template <typename Word>
inline void copy_two_words(char* out, const char* in, std::size_t n) {
  Word first, last;
  std::memcpy(&first, in, sizeof first);
  std::memcpy(&last, in + n - sizeof last, sizeof last);
  std::memcpy(out, &first, sizeof first);
  std::memcpy(out + n - sizeof last, &last, sizeof last);
}

/// Copies `n` bytes. A card's head is dozens of pieces of a few bytes
/// each, for every mail: those are copied in two overlapping moves of a
/// fixed size, where a call of memcpy would cost more than the copy.
inline void copy_piece(char* out, const char* in, std::size_t n) {
  if (n >= 16) {
    std::memcpy(out, in, n);
  } else if (n >= 8) {
    copy_two_words<std::uint64_t>(out, in, n);
  } else if (n >= 4) {
    copy_two_words<std::uint32_t>(out, in, n);
  } else if (n > 0) {
    out[0] = in[0];
    out[n / 2] = in[n / 2];
    out[n - 1] = in[n - 1];
  }
}

/// The bytes waiting for the next write. Its room is taken without
/// setting it first, since every byte of it is written before it is
/// looked at; it grows as far as a file needs, never beyond one block.
class PendingBytes {
 public:
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const char* data() const { return bytes_.get(); }
  void clear() { size_ = 0; }
  /// Keeps the first `n` bytes, n <= size().
  void cut_to(std::size_t n) { size_ = n; }
  /// Room for `n` more bytes, to be filled by the caller.
  char* extend(std::size_t n) {
    if (size_ + n > capacity_) grow(size_ + n);
    char* at = bytes_.get() + size_;
    size_ += n;
    return at;
  }
  void append(std::string_view bytes) {
    if (!bytes.empty()) std::memcpy(extend(bytes.size()), bytes.data(), bytes.size());
  }

 private:
  void grow(std::size_t needed) {
    std::size_t capacity = std::max<std::size_t>(capacity_ * 2, 4096);
    while (capacity < needed) capacity *= 2;
    auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0) std::memcpy(bytes.get(), bytes_.get(), size_);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};
}  // namespace

struct LineWriter::Open : lines::OpenLineFile {
  Open(lines::OpenNames& names, SjisString n, std::unique_ptr<File> f, std::uint64_t at,
       FileSystem* appended)
      : OpenLineFile(names, std::move(n), std::move(f)),
        start(at),
        base(at),
        appended_file_system(appended) {}

  // Lines wait here and go out in blocks that end where the file's
  // offsets reach a multiple of write_block_size: a write that fills whole
  // aligned pages lets the system take them in large pieces, where one that
  // starts inside a page costs it a look-up for every page it touches. The
  // buffer grows only as far as a file needs it.
  PendingBytes pending;
  unsigned pending_lines = 0;
  // Where this writer began (the end of a file appended to), where the
  // pending bytes go, and the line ends written from start to base. Lines
  // are counted as they are put, never by looking at their bytes: no line
  // written holds a CR of its own, since a CR always ends a line read.
  std::uint64_t start;
  std::uint64_t base;
  unsigned lines_before_base = 0;
  // The byte before base is a CR whose LF has not gone out yet: a block
  // ends wherever its size does, between the two as well.
  bool base_after_cr = false;
  // The file system of a file appended to, whose lines before `start` are
  // counted only when a failure needs its line number.
  FileSystem* appended_file_system;

  /// The bytes that still fit before the next block boundary; never 0, as
  /// a block that fills up goes out at once.
  std::size_t room() const {
    return static_cast<std::size_t>(write_block_size - base % write_block_size) - pending.size();
  }

  /// Puts bytes holding `lines` line ends after what was put before.
  void put(std::string_view bytes, unsigned lines) {
    // An empty view may carry a null pointer, which memcpy must not get.
    if (bytes.empty()) return;
    if (bytes.size() < room()) {
      pending.append(bytes);
      pending_lines += lines;
      return;
    }
    // The block is filled up and goes out; whole blocks of the rest go out
    // as they stand, without a copy, and what is left waits.
    std::string_view head = bytes.substr(0, room());
    unsigned head_lines = line_ends_in(head);
    pending.append(head);
    pending_lines += head_lines;
    bytes.remove_prefix(head.size());
    lines -= head_lines;
    write_pending();
    const std::size_t whole = bytes.size() - bytes.size() % write_block_size;
    if (whole > 0) {
      const std::string_view blocks = bytes.substr(0, whole);
      const unsigned block_lines = line_ends_in(blocks);
      write_chunk(blocks, block_lines);
      bytes.remove_prefix(whole);
      lines -= block_lines;
    }
    if (!bytes.empty()) pending.append(bytes);
    pending_lines += lines;
  }

  /// The line ends among bytes cut from a longer piece.
  static unsigned line_ends_in(std::string_view bytes) {
    return static_cast<unsigned>(std::count(bytes.begin(), bytes.end(), '\r'));
  }

  void write_pending() {
    if (pending.empty()) return;
    // What fails to reach the file is not tried twice: the buffer counts
    // as empty before the write, and keeps its room for the next block.
    const std::string_view bytes(pending.data(), pending.size());
    pending.clear();
    const unsigned lines = pending_lines;
    pending_lines = 0;
    write_chunk(bytes, lines);
  }

  void write_chunk(std::string_view bytes, unsigned lines) {
    try {
      native->write_all(bytes);
    } catch (Failure& failure) {
      const std::optional<std::uint64_t> reached = reached_after_failure(bytes);
      failure.locate(name, line_of_failure(bytes, reached.value_or(base)));
      if (!marks.empty()) cut_back_after_failure(reached);
      throw;
    }
    base += bytes.size();
    lines_before_base += lines;
    base_after_cr = bytes.back() == '\r';
  }

  /// How far a write of `bytes` that failed got in the file, when the file
  /// can tell.
  std::optional<std::uint64_t> reached_after_failure(std::string_view bytes) {
    try {
      return std::clamp(native->position(), base, base + bytes.size());
    } catch (const Failure&) {
      return std::nullopt;
    }
  }

  /// The line of the file that the byte where `bytes` stopped going out
  /// belongs to.
  unsigned line_of_failure(std::string_view bytes, std::uint64_t reached) {
    const auto written = static_cast<std::size_t>(reached - base);
    const auto ends = static_cast<unsigned>(std::count(bytes.data(), bytes.data() + written, '\r'));
    // A cut between CR and LF has not ended the line, also when the CR was
    // the last byte of the write before.
    const bool inside_line_end = written > 0 ? bytes[written - 1] == '\r' : base_after_cr;
    return lines_before_start() + lines_before_base + ends + (inside_line_end ? 0 : 1);
  }

  // Places the file may be cut back to: the ends of whole records, and
  // where the writer began. Only the last one the file surely holds and
  // those after it are kept.
  struct Mark {
    std::uint64_t offset;
    unsigned lines;
  };
  std::vector<Mark> marks;

  void mark() {
    marks.push_back(Mark{base + pending.size(), lines_before_base + pending_lines});
    if (marks.size() > 1 && marks[1].offset <= base) {
      auto first_kept = std::prev(std::upper_bound(marks.begin(), marks.end(), base,
                                                   [](std::uint64_t at, const Mark& m) { return at < m.offset; }));
      marks.erase(marks.begin(), first_kept);
    }
  }

  /// After a write that stopped at `reached` (unknown: somewhere after
  /// base): the file cut back to the last mark it holds whole. A cut that
  /// fails leaves the file as it is; the failure at hand is the one to
  /// report.
  void cut_back_after_failure(std::optional<std::uint64_t> reached) {
    const std::uint64_t surely = reached.value_or(base);
    auto kept = std::prev(std::upper_bound(marks.begin(), marks.end(), surely,
                                           [](std::uint64_t at, const Mark& m) { return at < m.offset; }));
    pending.clear();
    pending_lines = 0;
    try {
      if (!reached || *reached > kept->offset) native->truncate(kept->offset);
      base = kept->offset;
      lines_before_base = kept->lines;
      base_after_cr = false;
    } catch (const Failure&) {
      // Where the file ends is not known; nothing more is written to it.
    }
    marks.erase(std::next(kept), marks.end());
  }

  /// Drops what was put after the last mark: what is buffered before it is
  /// written out, and what reached the file after it is cut off.
  void cut_back_to_mark() {
    if (marks.empty()) return;
    const Mark last = marks.back();
    if (last.offset >= base) {
      pending.cut_to(static_cast<std::size_t>(last.offset - base));
      pending_lines = last.lines - lines_before_base;
      write_pending();
      return;
    }
    pending.clear();
    pending_lines = 0;
    native->truncate(last.offset);
    base = last.offset;
    lines_before_base = last.lines;
    base_after_cr = false;
  }

  /// The line where writing stands now.
  unsigned current_line() { return lines_before_start() + lines_before_base + pending_lines + 1; }

  unsigned lines_before_start() {
    if (!lines_before_start_) lines_before_start_ = count_lines_before_start();
    return *lines_before_start_;
  }

 private:
  /// The line ends of an appended file before this writer's first byte,
  /// read back from the file; 0 when it cannot be read.
  unsigned count_lines_before_start() {
    if (appended_file_system == nullptr || start == 0) return 0;
    unsigned ends = 0;
    try {
      std::unique_ptr<File> file = appended_file_system->open_for_reading(name);
      std::unique_ptr<char[]> block = std::make_unique_for_overwrite<char[]>(block_size);
      for (std::uint64_t left = start; left > 0;) {
        const std::size_t got =
            file->read_some(block.get(), static_cast<std::size_t>(std::min<std::uint64_t>(left, block_size)));
        if (got == 0) break;
        ends += static_cast<unsigned>(std::count(block.get(), block.get() + got, '\r'));
        left -= got;
      }
    } catch (const Failure&) {
      // The count starts at this writer's first line then.
    }
    return ends;
  }

  std::optional<unsigned> lines_before_start_;
};


LineWriter::LineWriter(lines::OpenNames& open_names, SjisString name, std::unique_ptr<File> file,
                       std::uint64_t start, FileSystem* appended)
    : open_(std::make_unique<Open>(open_names, std::move(name), std::move(file), start, appended)) {}
LineWriter::LineWriter(LineWriter&&) noexcept = default;
LineWriter& LineWriter::operator=(LineWriter&&) noexcept = default;

LineWriter::~LineWriter() {
  try {
    close();
  } catch (const Failure&) {
    // Nothing more can be done for a file that will not close on the way out.
  }
}

LineWriter::Open& LineWriter::open() const {
  if (!open_) [[unlikely]]
    raise_failure(error::bad_file_number);
  return *open_;
}

void LineWriter::write_text_line(std::initializer_list<std::string_view> items, bool end_line) {
  Open& f = open();
  std::size_t size = end_line ? 2 : 0;
  for (std::string_view item : items) size += item.size();
  // Nearly every line fits in what is left of the block: it goes in as one
  // piece, without asking again for each item.
  if (size < f.room()) {
    // The line's room is made once and its items copied into it.
    char* out = f.pending.extend(size);
    for (std::string_view item : items) {
      copy_piece(out, item.data(), item.size());
      out += item.size();
    }
    if (end_line) {
      out[0] = '\r';
      out[1] = '\n';
      ++f.pending_lines;
    }
    return;
  }
  for (std::string_view item : items) f.put(item, 0);
  if (end_line) f.put("\r\n", 1);
}

void LineWriter::put_lines(std::string_view bytes, unsigned lines) { open().put(bytes, lines); }

void LineWriter::write_out() { open().write_pending(); }

WrittenBytes LineWriter::written() const { return open().native->written(); }

void LineWriter::flush_to_disk() {
  Open& f = open();
  f.write_pending();
  try {
    f.native->sync();
  } catch (Failure& failure) {
    failure.locate(f.name, f.current_line());
    throw;
  }
}

void LineWriter::mark() { open().mark(); }

void LineWriter::cut_back_to_mark() {
  Open& f = open();
  try {
    f.cut_back_to_mark();
  } catch (Failure& failure) {
    failure.locate(f.name, f.current_line());
    throw;
  }
}

const SjisString& LineWriter::name() const { return open().name; }

void LineWriter::close() {
  if (!open_) return;
  std::unique_ptr<Open> f = std::move(open_);
  f->forget();
  f->write_pending();
  try {
    f->native->close();
  } catch (Failure& failure) {
    failure.locate(f->name, f->current_line());
    throw;
  }
}

}  // namespace mail2ren
