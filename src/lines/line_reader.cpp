#include "lines/line_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "lines/line_writer.h"
#include "lines/open_line_file.h"
#include "text/failure.h"
#include "text/line_ends.h"

namespace mail2ren {

using lines::block_size;

namespace {

/// The CRs among `n` bytes, counted in bytes of stride after stride, which
/// the compiler can take many at a time; a count in full words cannot.
unsigned count_line_ends(const char* p, std::size_t n) {
  constexpr std::size_t stride = 255;
  unsigned total = 0;
  for (; n > 0;) {
    const std::size_t m = std::min(n, stride);
    unsigned char ends = 0;
    for (std::size_t k = 0; k < m; ++k) ends += static_cast<unsigned char>(p[k] == '\r');
    total += ends;
    p += m;
    n -= m;
  }
  return total;
}

}  // namespace

struct LineReader::Open : lines::OpenLineFile {
  using OpenLineFile::OpenLineFile;

  // Reading: the size is fixed when the file is opened; `buffer` holds the
  // file's bytes from `buffer_start` on, `position` counts consumed bytes.
  FileIdentity opened_as;
  std::uint64_t size = 0;
  std::uint64_t position = 0;
  std::uint64_t buffer_start = 0;
  // Never larger than the file: most mails are read in one block of their
  // own size. Left uninitialised, since every byte is read into it.
  std::unique_ptr<char[]> buffer;
  std::size_t buffer_capacity = 0;
  std::size_t buffer_length = 0;
  // The block holds no NUL, so a line's bytes in it are its text.
  bool plain_block = false;
  // The block holds no 26 either.
  bool block_without_26 = false;
  // From offset crlf_from of the block to crlf_to, the block is known to
  // be lines ended by CR LF; reset by every fill.
  bool crlf_known = false;
  std::size_t crlf_from = 0;
  std::size_t crlf_to = 0;
  // A line that cannot be shown in place in the block.
  SjisString line;
  // The lines read so far: a failure is placed on the line after them.
  unsigned lines = 0;
  LineReport* report = nullptr;
  lines::SpareBuffer* spare = nullptr;

  /// Leaves the buffer for the next reader, when it is the larger.
  void give_back_buffer() {
    if (spare == nullptr || buffer_capacity <= spare->capacity) return;
    spare->bytes = std::move(buffer);
    spare->capacity = buffer_capacity;
    buffer_capacity = 0;
  }
  ~Open() { give_back_buffer(); }

  std::uint64_t buffer_end() const { return buffer_start + buffer_length; }

  /// Makes the byte at `position` available; false when the file has ended
  /// (also when it has shrunk since it was opened).
  bool fill() {
    if (position < buffer_end()) return true;
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(block_size, size - position));
    if (wanted > buffer_capacity) {
      buffer = std::make_unique_for_overwrite<char[]>(wanted);
      buffer_capacity = wanted;
    }
    buffer_start = position;
    std::size_t got = 0;
    while (got < wanted) {
      std::size_t n = native->read_some(buffer.get() + got, wanted - got);
      if (n == 0) break;
      got += n;
    }
    buffer_length = got;
    if (got == 0) size = position;
    crlf_known = false;
    plain_block = std::memchr(buffer.get(), '\0', got) == nullptr;
    block_without_26 = plain_block && std::memchr(buffer.get(), 26, got) == nullptr;
    return got > 0;
  }

  /// The unread bytes of the block.
  std::string_view unread_block() const {
    const auto at = static_cast<std::size_t>(position - buffer_start);
    return {buffer.get() + at, buffer_length - at};
  }

  /// True when the block holds the file's last byte.
  bool block_ends_file() const { return buffer_end() == size; }

  std::string_view next_line() {
    // Nearly every line of a mail lies inside one block: it is shown where
    // it lies, or, holding a NUL, without its NULs.
    if (fill()) {
      const std::string_view block = unread_block();
      if (const std::optional<LineSpan> span = find_line_end(block, 0, block_ends_file())) {
        position += span->end;
        const std::string_view raw = block.substr(0, span->text_end);
        if (plain_block || raw_is_text(raw)) return raw;
        line.clear();
        append_line_text(raw, line);
        return line;
      }
    }
    return next_line_across_blocks();
  }

  /// A line the rule cannot end inside the block it begins in: its raw
  /// bytes are gathered block after block until the rule can tell.
  std::string_view next_line_across_blocks() {
    line.clear();
    std::size_t looked_at = 0;  // the bytes of `line` known to hold no line end
    std::optional<LineSpan> span;
    while (!span && position < size && fill()) {
      const std::string_view block = unread_block();
      line.append(block);
      position += block.size();
      span = find_line_end(line, looked_at, block_ends_file());
      // A CR as the last byte may still be followed by its LF.
      looked_at = line.empty() || line.back() != '\r' ? line.size() : line.size() - 1;
    }
    // A file that has shrunk since it was opened ends where reading ends.
    if (!span) span = find_line_end(line, 0, true);
    // What follows the line is read again from the block.
    position -= line.size() - span->end;
    line.resize(span->text_end);
    if (!raw_is_text(line)) line.erase(std::remove(line.begin(), line.end(), '\0'), line.end());
    return line;
  }

  /// Where the lines ended by CR LF that begin at offset `at` of the block
  /// end: after the last CR LF before the block's first CR without its LF
  /// (a CR as the block's last byte is one), or before the line the block
  /// ends in. Each stretch of the block is looked at once.
  std::size_t crlf_lines_end(std::size_t at) {
    if (crlf_known && at >= crlf_from && at <= crlf_to) return crlf_to;
    const char* b = buffer.get();
    const std::size_t n = buffer_length;
    // Whole strides first, each tested in one go without stopping inside.
    constexpr std::size_t stride = 64;
    std::size_t i = at;
    for (; i + stride < n; i += stride) {
      const char* s = b + i;
      unsigned char lone_cr = 0;
      for (std::size_t k = 0; k < stride; ++k)
        lone_cr |= static_cast<unsigned char>(s[k] == '\r') & static_cast<unsigned char>(s[k + 1] != '\n');
      if (lone_cr != 0) break;
    }
    while (i < n && !(b[i] == '\r' && (i + 1 == n || b[i + 1] != '\n'))) ++i;
    std::size_t end = i;
    while (end > at && b[end - 1] != '\r') --end;
    // The CR found is followed by its LF; none found leaves no line.
    end = end > at ? end + 1 : at;
    crlf_known = true;
    crlf_from = at;
    crlf_to = end;
    return end;
  }

  /// take_lines on a plain block without 26 for a test that a line not
  /// beginning with `asked_first` always passes: the bytes are looked at in
  /// a few passes, instead of one search and one test for every line.
  std::string_view take_lines_asking_some(bool (*unchanged)(std::string_view), char asked_first,
                                          unsigned& taken) {
    const char* b = buffer.get();
    const auto at = static_cast<std::size_t>(position - buffer_start);
    std::size_t stop = crlf_lines_end(at);
    for (std::size_t k = at; k < stop;) {
      const void* hit = std::memchr(b + k, asked_first, stop - k);
      if (hit == nullptr) break;
      const auto h = static_cast<std::size_t>(static_cast<const char*>(hit) - b);
      // A line begins at `at` or after a CR LF; every CR up to `stop` has
      // its LF, so a line that begins before `stop` ends before it.
      if (h == at || (h >= at + 2 && b[h - 2] == '\r' && b[h - 1] == '\n')) {
        const auto* cr = static_cast<const char*>(std::memchr(b + h, '\r', stop - h));
        if (!unchanged(std::string_view(b + h, static_cast<std::size_t>(cr - (b + h))))) {
          stop = h;
          break;
        }
      }
      k = h + 1;
    }
    taken = count_line_ends(b + at, stop - at);
    position += stop - at;
    lines += taken;
    return {b + at, stop - at};
  }

  /// The lines from `position` on that `unchanged` accepts and that end
  /// with CR LF inside a plain block, consumed and counted in `taken`: as
  /// such lines are written with CR LF, these bytes are their own copy.
  std::string_view take_lines(bool (*unchanged)(std::string_view), bool (*unchanged_without_26)(std::string_view),
                              char asked_first, unsigned& taken) {
    taken = 0;
    if (report != nullptr || position + 1 >= size || !fill() || !plain_block) return {};
    if (block_without_26 && unchanged_without_26 != nullptr) {
      if (asked_first != '\0') return take_lines_asking_some(unchanged_without_26, asked_first, taken);
      unchanged = unchanged_without_26;
    }
    const std::string_view block = unread_block();
    const bool file_ends = block_ends_file();
    const std::uint64_t left = size - position;
    std::size_t p = 0;
    // Like an at_end loop, this stops with at most one unread byte left.
    while (p + 1 < left) {
      const std::optional<LineSpan> span = find_line_end(block, p, file_ends);
      if (!span || span->end != span->text_end + 2) break;  // not ended by CR LF
      if (!unchanged(block.substr(p, span->text_end - p))) break;
      p = span->end;
      ++taken;
    }
    position += p;
    lines += taken;
    return block.substr(0, p);
  }
};

LineReader::LineReader(std::multiset<SjisString>& open_names, SjisString name, std::unique_ptr<File> file,
                       lines::SpareBuffer* spare)
    : open_(std::make_unique<Open>(open_names, std::move(name), std::move(file))) {
  open_->spare = spare;
  open_->buffer = std::move(spare->bytes);
  open_->buffer_capacity = std::exchange(spare->capacity, 0);
  // One look at the file gives both its size and what it is.
  open_->opened_as = open_->native->identity_when_opened();
  open_->size = open_->opened_as.size;
}

LineReader::LineReader(LineReader&&) noexcept = default;
LineReader& LineReader::operator=(LineReader&&) noexcept = default;
LineReader::~LineReader() = default;

LineReader::Open& LineReader::open() const {
  if (!open_) [[unlikely]]
    raise_failure(error::bad_file_number);
  return *open_;
}

SjisString LineReader::read_text_line() { return SjisString(read_text_line_view()); }

std::string_view LineReader::read_text_line_view() {
  Open& f = open();
  if (f.position >= f.size) raise_failure_at(error::read_past_end, f.name, f.lines + 1);
  try {
    std::string_view line = f.next_line();
    ++f.lines;
    if (f.report != nullptr) [[unlikely]] {
      if (line.find('\n') != std::string_view::npos) f.report->lone_line_feed(f.lines, line);
    }
    return line;
  } catch (Failure& failure) {
    failure.locate(f.name, f.lines + 1);
    throw;
  }
}

void LineReader::copy_text_lines(LineWriter& to, bool (*unchanged)(std::string_view line),
                                 bool (*unchanged_without_26)(std::string_view line), char asked_first) {
  Open& source = open();
  try {
    unsigned lines = 0;
    std::string_view run = source.take_lines(unchanged, unchanged_without_26, asked_first, lines);
    to.put_lines(run, lines);  // a failure of the writer is placed in the card file
  } catch (Failure& failure) {
    failure.locate(source.name, source.lines + 1);
    throw;
  }
}

void LineReader::report_to(LineReport* report) { open().report = report; }

bool LineReader::at_end() const {
  const Open& f = open();
  return f.position + 1 >= f.size;
}

bool LineReader::at_end_exactly() const {
  const Open& f = open();
  return f.position >= f.size;
}

FileIdentity LineReader::identity() { return open().native->identity(); }

const FileIdentity& LineReader::identity_when_opened() const { return open().opened_as; }

const SjisString& LineReader::name() const { return open().name; }

unsigned LineReader::lines_read() const { return open().lines; }

void LineReader::close() {
  if (!open_) return;
  std::unique_ptr<Open> f = std::move(open_);
  f->forget();
  f->native->close();
}

}  // namespace mail2ren
