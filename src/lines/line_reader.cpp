#include "lines/line_reader.h"

#include <algorithm>
#include <cstring>
#include <optional>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Where the compiler can build a function for AVX2 alone, the line ends
// are counted 32 bytes at a time on a processor that has it, and 16 at a
// time (SSE2) or one at a time elsewhere.
#if defined(__SSE2__) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define MAIL2REN_AVX2_LINE_ENDS 1
#include <immintrin.h>
#endif
#include <utility>

#include "lines/line_writer.h"
#include "lines/open_line_file.h"
#include "text/failure.h"
#include "text/line_ends.h"

namespace mail2ren {

using lines::block_size;

namespace {

/// The CRs among bytes, how many of them an LF follows, and whether a 26
/// was among them.
struct LineEnds {
  unsigned crs = 0;
  unsigned cr_lfs = 0;
  bool mark_26 = false;

  /// Adds a stretch's counts; true when it held a CR without its LF or a
  /// 26, where counting stops.
  bool add_stretch(unsigned stretch_crs, unsigned stretch_cr_lfs, bool stretch_mark_26) {
    crs += stretch_crs;
    cr_lfs += stretch_cr_lfs;
    mark_26 = stretch_mark_26;
    return stretch_crs != stretch_cr_lfs || mark_26;
  }
};

/// The sums of the bytes of `x`, which are at most 16 each.
#if defined(__SSE2__)
unsigned byte_sum(__m128i x) {
  const __m128i halves = _mm_sad_epu8(x, _mm_setzero_si128());
  return static_cast<unsigned>(_mm_cvtsi128_si32(halves) + _mm_extract_epi16(halves, 4));
}
#endif

#if defined(MAIL2REN_AVX2_LINE_ENDS)
__attribute__((target("avx2"))) unsigned byte_sum_avx2(__m256i x) {
  const __m256i quarters = _mm256_sad_epu8(x, _mm256_setzero_si256());
  const __m128i halves = _mm_add_epi64(_mm256_castsi256_si128(quarters), _mm256_extracti128_si256(quarters, 1));
  return static_cast<unsigned>(_mm_cvtsi128_si32(halves) + _mm_extract_epi16(halves, 4));
}

/// count_line_ends's work on the 32-byte steps of the bytes, from `done`
/// on, in stretches of 256 bytes: `done` comes back after the last step
/// looked at, and `stop` tells that its stretch held a CR without its LF
/// or a 26.
__attribute__((target("avx2"))) void count_line_ends_avx2(const char* p, std::size_t n, std::size_t& done,
                                                          LineEnds& total, bool& stop) {
  constexpr std::size_t step = 32;
  constexpr std::size_t steps = 8;
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i mark = _mm256_set1_epi8(26);
  while (n - done >= step) {
    const std::size_t count = std::min((n - done) / step, steps);
    __m256i crs = _mm256_setzero_si256();
    __m256i cr_lfs = _mm256_setzero_si256();
    __m256i marks = _mm256_setzero_si256();
    for (std::size_t i = 0; i < count; ++i, done += step) {
      const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + done));
      const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + done + 1));
      const __m256i is_cr = _mm256_cmpeq_epi8(here, cr);
      crs = _mm256_sub_epi8(crs, is_cr);
      cr_lfs = _mm256_sub_epi8(cr_lfs, _mm256_and_si256(is_cr, _mm256_cmpeq_epi8(next, lf)));
      marks = _mm256_or_si256(marks, _mm256_cmpeq_epi8(here, mark));
    }
    if (total.add_stretch(byte_sum_avx2(crs), byte_sum_avx2(cr_lfs), _mm256_movemask_epi8(marks) != 0)) {
      stop = true;
      return;
    }
  }
}

const bool has_avx2 = __builtin_cpu_supports("avx2");
#endif

/// The line ends of the `n` bytes at `p`, up to the end of the first
/// stretch of 256 bytes that holds a CR without its LF or a 26, if any: `n`
/// comes back cut to that end. Every byte of every body passes through here, so
/// where the processor offers it, 16 bytes are looked at in one step.
/// REQUIRES the byte after the last to be readable.
LineEnds count_line_ends(const char* p, std::size_t& n) {
  LineEnds total;
  std::size_t done = 0;
#if defined(MAIL2REN_AVX2_LINE_ENDS)
  if (has_avx2) {
    bool stop = false;
    count_line_ends_avx2(p, n, done, total, stop);
    if (stop) {
      n = done;
      return total;
    }
  }
#endif
#if defined(__SSE2__)
  constexpr std::size_t step = 16;
  constexpr std::size_t steps = 16;  // a byte of a sum never passes 16
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i mark = _mm_set1_epi8(26);
  while (n - done >= step) {
    const std::size_t count = std::min((n - done) / step, steps);
    __m128i crs = _mm_setzero_si128();
    __m128i cr_lfs = _mm_setzero_si128();
    __m128i marks = _mm_setzero_si128();
    for (std::size_t i = 0; i < count; ++i, done += step) {
      const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + done));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + done + 1));
      const __m128i is_cr = _mm_cmpeq_epi8(here, cr);
      crs = _mm_sub_epi8(crs, is_cr);
      cr_lfs = _mm_sub_epi8(cr_lfs, _mm_and_si128(is_cr, _mm_cmpeq_epi8(next, lf)));
      marks = _mm_or_si128(marks, _mm_cmpeq_epi8(here, mark));
    }
    if (total.add_stretch(byte_sum(crs), byte_sum(cr_lfs), _mm_movemask_epi8(marks) != 0)) {
      n = done;
      return total;
    }
  }
#endif
  for (; done < n; ++done) {
    if (p[done] == 26) total.mark_26 = true;
    if (p[done] != '\r') continue;
    ++total.crs;
    if (p[done + 1] == '\n') ++total.cr_lfs;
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
  // Whether the block holds no 26 either, once asked.
  std::optional<bool> block_without_26;
  // Just after the block's last CR LF (0: none), once asked; reset by
  // every fill.
  std::optional<std::size_t> last_cr_lf_end;
  // The first line at or after offset refused_from that begins with
  // refused_first and that refused_by does not pass begins at refused_at
  // (or none before last_cr_lf_end, which it is then); reset by every fill.
  bool refusal_known = false;
  std::size_t refused_from = 0;
  std::size_t refused_at = 0;
  bool (*refused_by)(std::string_view) = nullptr;
  char refused_first = '\0';
  // A line that cannot be shown in place in the block.
  SjisString line;
  // The lines read so far: a failure is placed on the line after them.
  unsigned lines = 0;
  LineReport* report = nullptr;
  lines::SpareBuffer* spare = nullptr;
  // The system was asked to read the file ahead: whether its bytes were
  // held in memory then tells nothing.
  bool read_ahead = false;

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
      // One byte more than the block, set after every read: a look at the
      // byte after a CR never leaves the buffer.
      buffer = std::make_unique_for_overwrite<char[]>(wanted + 1);
      buffer_capacity = wanted;
    }
    buffer_start = position;
    std::size_t got = 0;
    while (got < wanted) {
      // Whether a folder's files come from memory or from the device is
      // learnt from the reading itself, at no cost: bytes not held in memory
      // make the opener have the files it opens ahead read meanwhile, and a
      // file not read ahead whose bytes are all held makes it stop.
      std::optional<std::size_t> held;
      if (got == 0 && spare != nullptr && !read_ahead) {
        held = native->read_some_held(buffer.get(), wanted);
        spare->device_read = !held || *held < wanted;
      }
      std::size_t n = held ? *held : native->read_some(buffer.get() + got, wanted - got);
      if (n == 0) break;
      got += n;
    }
    buffer_length = got;
    if (buffer) buffer[got] = '\0';
    if (got == 0) size = position;
    last_cr_lf_end.reset();
    refusal_known = false;
    plain_block = std::memchr(buffer.get(), '\0', got) == nullptr;
    block_without_26.reset();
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

  /// Just after the block's last CR LF, 0 when it holds none: no line of
  /// the block that begins at or after it ends with CR LF inside it.
  std::size_t block_cr_lf_end() {
    if (!last_cr_lf_end) {
      const char* b = buffer.get();
      std::size_t end = buffer_length;
      while (end >= 2 && !(b[end - 2] == '\r' && b[end - 1] == '\n')) --end;
      last_cr_lf_end = end >= 2 ? end : 0;
    }
    return *last_cr_lf_end;
  }

  /// Where the first line at or after offset `at` (where a line begins)
  /// that begins with `asked_first` and that `unchanged` refuses begins,
  /// among the lines before the block's last CR LF; its end when there is
  /// none. Each stretch of the block is searched once for the same test.
  std::size_t first_refused_line(bool (*unchanged)(std::string_view), char asked_first, std::size_t at) {
    if (refusal_known && refused_by == unchanged && refused_first == asked_first && at >= refused_from &&
        at <= refused_at)
      return refused_at;
    const char* b = buffer.get();
    const std::size_t end = std::max(at, block_cr_lf_end());
    std::size_t refused = end;
    for (std::size_t k = at; k < end;) {
      const void* hit = std::memchr(b + k, asked_first, end - k);
      if (hit == nullptr) break;
      const auto h = static_cast<std::size_t>(static_cast<const char*>(hit) - b);
      // A line begins after a CR LF, and after a CR without its LF.
      const bool after_cr = h > at && b[h - 1] == '\r';
      const bool after_cr_lf = h >= at + 2 && b[h - 2] == '\r' && b[h - 1] == '\n';
      if (h == at || after_cr || after_cr_lf) {
        // A CR LF follows before `end`: some CR ends the line.
        const auto* cr = static_cast<const char*>(std::memchr(b + h, '\r', end - h));
        if (!unchanged(std::string_view(b + h, static_cast<std::size_t>(cr - (b + h))))) {
          refused = h;
          break;
        }
      }
      k = h + 1;
    }
    refusal_known = true;
    refused_from = at;
    refused_at = refused;
    refused_by = unchanged;
    refused_first = asked_first;
    return refused;
  }

  /// take_lines on a plain block, for a test that a line without 26 not
  /// beginning with `asked_first` always passes; the first line with a 26
  /// ends the lines taken. The bytes are looked at in a few passes, instead
  /// of one search and one test for every line.
  std::string_view take_lines_asking_some(bool (*unchanged)(std::string_view), char asked_first,
                                          unsigned& taken) {
    const char* b = buffer.get();
    const auto at = static_cast<std::size_t>(position - buffer_start);
    std::size_t stop = first_refused_line(unchanged, asked_first, at);
    // A CR as the last byte before `stop` has no LF after it either.
    const auto counted = [&] {
      std::size_t n = stop - at;
      return count_line_ends(b + at, n);
    };
    LineEnds ends = counted();
    if (ends.cr_lfs != ends.crs || ends.mark_26) {
      // A CR without its LF, or a 26, which the test did not look for: the
      // lines end after the last CR LF before it.
      std::size_t lone = at;
      while (!(b[lone] == 26 || (b[lone] == '\r' && b[lone + 1] != '\n'))) ++lone;
      std::size_t after = lone;
      while (after > at && b[after - 1] != '\r') --after;
      stop = after > at ? after + 1 : at;
      ends = counted();
    }
    taken = ends.crs;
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
    if (unchanged_without_26 != nullptr) {
      // The lines with a 26 are left to the caller here.
      if (asked_first != '\0') return take_lines_asking_some(unchanged_without_26, asked_first, taken);
      if (!block_without_26) block_without_26 = std::memchr(buffer.get(), 26, buffer_length) == nullptr;
      if (*block_without_26) unchanged = unchanged_without_26;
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

LineReader::LineReader(lines::OpenNames& open_names, SjisString name, std::unique_ptr<File> file,
                       const FileIdentity& opened_as, lines::SpareBuffer* spare, bool read_ahead)
    : open_(std::make_unique<Open>(open_names, std::move(name), std::move(file))) {
  open_->spare = spare;
  open_->read_ahead = read_ahead;
  open_->buffer = std::move(spare->bytes);
  open_->buffer_capacity = std::exchange(spare->capacity, 0);
  open_->opened_as = opened_as;
  open_->size = opened_as.size;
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
