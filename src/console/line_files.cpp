#include "console/line_files.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "text/failure.h"

namespace mail2ren {
namespace {

constexpr std::size_t block_size = 64 * 1024;
constexpr std::size_t longest_name = 255;

void check_name_length(const SjisString& name) {
  if (name.empty() || name.size() > longest_name) raise_failure(error::bad_file_name, name);
}

/// Control bytes would reach the file system as they stand: a NUL ends the
/// name there (a typed ".profile" NUL would name ".profile" itself), and an
/// escape sequence makes a name no one can type. Windows refuses them too.
/// No second byte of a double-byte character is below 0x40, so looking at
/// every byte can never mistake part of a character for one of them.
void check_no_control_bytes(const SjisString& name) {
  for (char c : name)
    if (static_cast<unsigned char>(c) < 32) raise_failure(error::bad_file_name, name);
}

void check_name_characters(const SjisString& name) {
  check_no_control_bytes(name);
  // "?" and "*" are wildcards to the file system, never part of a name; as
  // they are below 0x40, they are never the second byte of a character.
  if (name.find_first_of("?*") != SjisString::npos) raise_failure(error::bad_file_name, name);
}

}  // namespace

/// Runs an action on a file that must exist; when it fails and the file
/// cannot be found, the failure is 63, whatever the platform made of the
/// missing file or directory. The file is looked for only after a failure:
/// asking first would cost every mail of a folder one more look-up.
template <class Action>
auto LineFiles::on_existing_file(const SjisString& name, Action action) {
  try {
    return action();
  } catch (const Failure& failure) {
    if (failure.number() != error::file_not_found && !file_system_.exists(name))
      raise_failure(error::file_not_found, name);
    throw;
  }
}

/// What an open reader and writer share: the file, its name, and the
/// opener that counts it among the open names.
struct OpenLineFile {
  OpenLineFile(std::multiset<SjisString>& names, SjisString n, std::unique_ptr<File> f)
      : owner(&names), name(std::move(n)), native(std::move(f)) {
    owner->insert(name);
  }
  OpenLineFile(const OpenLineFile&) = delete;
  OpenLineFile& operator=(const OpenLineFile&) = delete;
  ~OpenLineFile() { forget(); }

  void forget() {
    if (owner == nullptr) return;
    owner->erase(owner->find(name));
    owner = nullptr;
  }

  std::multiset<SjisString>* owner;
  SjisString name;
  std::unique_ptr<File> native;
};

struct LineReader::Open : OpenLineFile {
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
  // The block holds neither NUL nor 26, so a line in it is its bytes up to
  // the next CR.
  bool plain_block = false;
  // A line that cannot be shown in place in the block.
  SjisString line;
  // The lines read so far: a failure is placed on the line after them.
  unsigned lines = 0;

  std::uint64_t buffer_end() const { return buffer_start + buffer_length; }
  const char* block_end() const { return buffer.get() + buffer_length; }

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
    plain_block = std::memchr(buffer.get(), '\0', got) == nullptr && std::memchr(buffer.get(), 26, got) == nullptr;
    return got > 0;
  }

  const char* at_position() const { return buffer.get() + static_cast<std::size_t>(position - buffer_start); }

  unsigned char byte_at_position() const { return static_cast<unsigned char>(*at_position()); }

  std::string_view next_line() {
    // Nearly every line of a mail ends with CR LF inside a plain block: it is
    // shown where it lies. A CR that is the block's last byte needs the next
    // block for its LF, which would overwrite the line.
    if (fill() && plain_block) {
      const char* begin = at_position();
      const char* end = block_end();
      const char* cr = static_cast<const char*>(std::memchr(begin, '\r', static_cast<std::size_t>(end - begin)));
      if (cr != nullptr && cr + 1 < end) {
        position += static_cast<std::uint64_t>(cr - begin) + (cr[1] == '\n' ? 2 : 1);
        return {begin, static_cast<std::size_t>(cr - begin)};
      }
      if (cr == nullptr && buffer_end() == size) {  // the last line, without a line end
        position = size;
        return {begin, static_cast<std::size_t>(end - begin)};
      }
    }
    return next_line_copied();
  }

  /// The lines from `position` on that `unchanged` accepts and that end
  /// with CR LF inside a plain block, consumed and counted in `taken`: as
  /// such lines are written with CR LF, these bytes are their own copy.
  std::string_view take_lines(bool (*unchanged)(std::string_view), unsigned& taken) {
    taken = 0;
    if (position + 1 >= size || !fill() || !plain_block) return {};
    const char* begin = at_position();
    const char* end = block_end();
    const std::uint64_t left = size - position;
    const char* p = begin;
    // Like an at_end loop, this stops with at most one unread byte left.
    while (static_cast<std::uint64_t>(p - begin) + 1 < left) {
      const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)));
      if (cr == nullptr || cr + 1 == end || cr[1] != '\n') break;
      if (!unchanged({p, static_cast<std::size_t>(cr - p)})) break;
      p = cr + 2;
      ++taken;
    }
    position += static_cast<std::uint64_t>(p - begin);
    lines += taken;
    return {begin, static_cast<std::size_t>(p - begin)};
  }

  std::string_view next_line_copied() {
    line.clear();
    while (position < size && fill()) {
      const char* begin = at_position();
      const char* end = block_end();
      const char* stop = begin;
      while (stop != end && *stop != '\r' && *stop != '\0' && *stop != 26) ++stop;
      line.append(begin, stop);
      position += static_cast<std::uint64_t>(stop - begin);
      if (stop == end) continue;

      const char c = *stop;
      ++position;
      if (c == '\r') {
        if (position < size && fill() && byte_at_position() == '\n') ++position;
        return line;
      }
      // A 26 ends the line only as the file's very last byte; elsewhere it is
      // text, and the body filter finds it there. NUL bytes are dropped.
      if (c == 26) {
        if (position >= size) return line;
        line.push_back(c);
      }
    }
    return line;
  }

};

struct LineWriter::Open : OpenLineFile {
  Open(std::multiset<SjisString>& names, SjisString n, std::unique_ptr<File> f, std::uint64_t at,
       FileSystem* appended)
      : OpenLineFile(names, std::move(n), std::move(f)),
        start(at),
        base(at),
        appended_file_system(appended) {}

  // Lines wait here and go out in blocks of at most block_size bytes; the
  // buffer grows only as far as a file needs it.
  std::string pending;
  unsigned pending_lines = 0;
  // Where this writer began (the end of a file appended to), where the
  // pending bytes go, and the line ends written from start to base. Lines
  // are counted as they are put, never by looking at their bytes: no line
  // written holds a CR of its own, since a CR always ends a line read.
  std::uint64_t start;
  std::uint64_t base;
  unsigned lines_before_base = 0;
  // The file system of a file appended to, whose lines before `start` are
  // counted only when a failure needs its line number.
  FileSystem* appended_file_system;

  /// Puts bytes holding `lines` line ends after what was put before.
  void put(std::string_view bytes, unsigned lines) {
    // An empty view may carry a null pointer, which memcpy must not get.
    if (bytes.empty()) return;
    if (bytes.size() > block_size - pending.size()) {
      write_pending();
      if (bytes.size() >= block_size) return write_chunk(bytes, lines);
    }
    pending.append(bytes);
    pending_lines += lines;
  }

  void write_pending() {
    if (pending.empty()) return;
    // What fails to reach the file is not tried twice; what does reach it
    // leaves its buffer for the next block.
    std::string bytes = std::move(pending);
    pending.clear();
    const unsigned lines = pending_lines;
    pending_lines = 0;
    write_chunk(bytes, lines);
    pending = std::move(bytes);
    pending.clear();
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
    auto ends = static_cast<unsigned>(std::count(bytes.data(), bytes.data() + written, '\r'));
    // A line end goes out as CR LF in one piece: one cut between them has
    // not ended its line.
    if (written > 0 && bytes[written - 1] == '\r') --ends;
    return lines_before_start() + lines_before_base + ends + 1;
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
      pending.resize(static_cast<std::size_t>(last.offset - base));
      pending_lines = last.lines - lines_before_base;
      write_pending();
      return;
    }
    pending.clear();
    pending_lines = 0;
    native->truncate(last.offset);
    base = last.offset;
    lines_before_base = last.lines;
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

// The reader.

LineReader::LineReader(std::unique_ptr<Open> open) : open_(std::move(open)) {}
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
    return line;
  } catch (Failure& failure) {
    failure.locate(f.name, f.lines + 1);
    throw;
  }
}

void LineReader::copy_text_lines(LineWriter& to, bool (*unchanged)(std::string_view line)) {
  Open& source = open();
  LineWriter::Open& target = to.open();
  try {
    unsigned lines = 0;
    std::string_view run = source.take_lines(unchanged, lines);
    target.put(run, lines);  // a failure of the writer is placed in the card file
  } catch (Failure& failure) {
    failure.locate(source.name, source.lines + 1);
    throw;
  }
}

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

// The writer.

LineWriter::LineWriter(std::unique_ptr<Open> open) : open_(std::move(open)) {}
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
  for (std::string_view item : items) f.put(item, 0);
  if (end_line) f.put("\r\n", 1);
}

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

// The opener.

void LineFiles::check_free(const SjisString& name) const {
  check_name_length(name);
  if (open_names_.contains(name)) raise_failure(error::file_already_open, name);
  check_name_characters(name);
}

template <class Opening>
auto LineFiles::opening(const SjisString& name, Opening open) {
  // A file that fails to open is the file at hand, before any of its lines.
  try {
    return open();
  } catch (Failure& failure) {
    failure.locate(name, 0);
    throw;
  }
}

LineReader LineFiles::open_for_reading(const SjisString& name) {
  return opening(name, [&] {
    check_free(name);
    auto opened = std::make_unique<LineReader::Open>(
        open_names_, name, on_existing_file(name, [&] { return file_system_.open_for_reading(name); }));
    // One look at the file gives both its size and what it is.
    opened->opened_as = opened->native->identity();
    opened->size = opened->opened_as.size;
    return LineReader(std::move(opened));
  });
}

LineWriter LineFiles::open_for_writing(const SjisString& name) {
  return opening(name, [&] {
    check_free(name);
    if (file_system_.exists(name)) raise_failure(error::file_exists, name);
    return LineWriter(
        std::make_unique<LineWriter::Open>(open_names_, name, file_system_.create_exclusively(name), 0, nullptr));
  });
}

LineWriter LineFiles::open_for_appending(const SjisString& name) {
  return opening(name, [&] {
    check_free(name);
    std::unique_ptr<File> file = file_system_.open_for_appending(name);
    const std::uint64_t end = file->position();
    return LineWriter(std::make_unique<LineWriter::Open>(open_names_, name, std::move(file), end, &file_system_));
  });
}

void LineFiles::delete_file(const SjisString& name) {
  check_name_length(name);
  check_no_control_bytes(name);
  if (open_names_.contains(name)) raise_failure(error::file_already_open, name);
  on_existing_file(name, [&] { file_system_.remove(name); });
}

void LineFiles::rename_without_replacing(const SjisString& from, const SjisString& to) {
  check_name_length(from);
  check_name_length(to);
  if (open_names_.contains(from)) raise_failure(error::file_already_open, from);
  check_name_characters(to);
  on_existing_file(from, [&] { file_system_.rename_without_replacing(from, to); });
}

bool LineFiles::file_exists(const SjisString& name) { return file_system_.exists(name); }

}  // namespace mail2ren
