#include "lines/line_reader.h"

#include <algorithm>
#include <cstring>

#include "lines/line_writer.h"
#include "lines/open_line_file.h"
#include "text/failure.h"
#include "text/line_ends.h"

namespace mail2ren {

using lines::block_size;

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
  // A line that cannot be shown in place in the block.
  SjisString line;
  // The lines read so far: a failure is placed on the line after them.
  unsigned lines = 0;
  LineReport* report = nullptr;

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
    plain_block = std::memchr(buffer.get(), '\0', got) == nullptr;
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

  /// The lines from `position` on that `unchanged` accepts and that end
  /// with CR LF inside a plain block, consumed and counted in `taken`: as
  /// such lines are written with CR LF, these bytes are their own copy.
  std::string_view take_lines(bool (*unchanged)(std::string_view), unsigned& taken) {
    taken = 0;
    if (report != nullptr || position + 1 >= size || !fill() || !plain_block) return {};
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

LineReader::LineReader(std::multiset<SjisString>& open_names, SjisString name, std::unique_ptr<File> file)
    : open_(std::make_unique<Open>(open_names, std::move(name), std::move(file))) {
  // One look at the file gives both its size and what it is.
  open_->opened_as = open_->native->identity();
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

void LineReader::copy_text_lines(LineWriter& to, bool (*unchanged)(std::string_view line)) {
  Open& source = open();
  try {
    unsigned lines = 0;
    std::string_view run = source.take_lines(unchanged, lines);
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
