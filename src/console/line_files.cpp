#include "console/line_files.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "text/failure.h"

namespace mail2ren {
namespace {

constexpr std::size_t block_size = 64 * 1024;
constexpr std::size_t longest_name = 255;

void check_name_length(const SjisString& name) {
  if (name.empty() || name.size() > longest_name) raise_failure(error::bad_file_name, name);
}

void check_name_characters(const SjisString& name) {
  // "?" and "*" are wildcards to the file system, never part of a name.
  for (std::size_t i = 0; i < name.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(name[i]);
    if (is_lead_byte(b)) {
      ++i;
    } else if (b == '?' || b == '*') {
      raise_failure(error::bad_file_name, name);
    }
  }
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
  /// with CR LF inside a plain block, consumed: as such lines are written
  /// with CR LF, these bytes are their own copy.
  std::string_view take_lines(bool (*unchanged)(std::string_view)) {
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
    }
    position += static_cast<std::uint64_t>(p - begin);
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
  Open(std::multiset<SjisString>& names, SjisString n, std::unique_ptr<File> f)
      : OpenLineFile(names, std::move(n), std::move(f)),
        pending(std::make_unique_for_overwrite<char[]>(block_size)) {}

  // Lines wait here and go out in blocks of block_size bytes.
  std::unique_ptr<char[]> pending;
  std::size_t pending_length = 0;

  void put(std::string_view bytes) {
    // An empty view may carry a null pointer, which memcpy must not get.
    if (bytes.empty()) return;
    if (bytes.size() > block_size - pending_length) {
      write_pending();
      if (bytes.size() >= block_size) return native->write_all(bytes);
    }
    std::memcpy(pending.get() + pending_length, bytes.data(), bytes.size());
    pending_length += bytes.size();
  }

  void write_pending() {
    if (pending_length == 0) return;
    const std::string_view bytes(pending.get(), pending_length);
    pending_length = 0;  // what fails to reach the file is not tried twice
    native->write_all(bytes);
  }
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
  if (f.position >= f.size) raise_failure(error::read_past_end, f.name);
  return f.next_line();
}

void LineReader::copy_text_lines(LineWriter& to, bool (*unchanged)(std::string_view line)) {
  Open& source = open();
  LineWriter::Open& target = to.open();
  target.put(source.take_lines(unchanged));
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
  for (std::string_view item : items) f.put(item);
  if (end_line) f.put("\r\n");
}

void LineWriter::write_out() { open().write_pending(); }

void LineWriter::flush_to_disk() {
  Open& f = open();
  f.write_pending();
  f.native->sync();
}

const SjisString& LineWriter::name() const { return open().name; }

void LineWriter::close() {
  if (!open_) return;
  std::unique_ptr<Open> f = std::move(open_);
  f->forget();
  f->write_pending();
  f->native->close();
}

// The opener.

void LineFiles::check_free(const SjisString& name) const {
  check_name_length(name);
  if (open_names_.contains(name)) raise_failure(error::file_already_open, name);
  check_name_characters(name);
}

LineReader LineFiles::open_for_reading(const SjisString& name) {
  check_free(name);
  auto opened = std::make_unique<LineReader::Open>(
      open_names_, name, on_existing_file(name, [&] { return file_system_.open_for_reading(name); }));
  // One look at the file gives both its size and what it is.
  opened->opened_as = opened->native->identity();
  opened->size = opened->opened_as.size;
  return LineReader(std::move(opened));
}

LineWriter LineFiles::open_for_writing(const SjisString& name) {
  check_free(name);
  if (file_system_.exists(name)) raise_failure(error::file_exists, name);
  return LineWriter(
      std::make_unique<LineWriter::Open>(open_names_, name, file_system_.create_exclusively(name)));
}

LineWriter LineFiles::open_for_appending(const SjisString& name) {
  check_free(name);
  return LineWriter(
      std::make_unique<LineWriter::Open>(open_names_, name, file_system_.open_for_appending(name)));
}

void LineFiles::delete_file(const SjisString& name) {
  check_name_length(name);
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
