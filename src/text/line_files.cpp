#include "text/line_files.h"

#include <algorithm>
#include <optional>
#include <string>

#include "text/failure.h"
#include "text/native_file.h"

namespace mail2ren {
namespace {

constexpr std::size_t block_size = 64 * 1024;
constexpr std::size_t longest_name = 255;

enum class Mode { reading, writing };

void check_number(int number) {
  if (number < 1 || number > LineFiles::highest_number) raise_failure(error::bad_file_number);
}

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

struct LineFiles::OpenFile {
  OpenFile(Mode m, SjisString n, NativeFile f) : mode(m), name(std::move(n)), native(std::move(f)) {}

  Mode mode;
  SjisString name;
  NativeFile native;

  // Reading: the size is fixed when the file is opened; `buffer` holds the
  // file's bytes from `buffer_start` on, `position` counts consumed bytes.
  std::uint64_t size = 0;
  std::uint64_t position = 0;
  std::uint64_t buffer_start = 0;
  std::string buffer;

  // Writing: lines wait here and go out in large blocks.
  std::string pending;

  std::uint64_t buffer_end() const { return buffer_start + buffer.size(); }

  /// Makes the byte at `position` available; false when the file has ended
  /// (also when it has shrunk since it was opened).
  bool fill() {
    if (position < buffer_end()) return true;
    buffer_start = position;
    buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(block_size, size - position)));
    std::size_t got = 0;
    while (got < buffer.size()) {
      std::size_t n = native.read_some(buffer.data() + got, buffer.size() - got);
      if (n == 0) break;
      got += n;
    }
    buffer.resize(got);
    if (got == 0) size = position;
    return got > 0;
  }

  unsigned char byte_at_position() const {
    return static_cast<unsigned char>(buffer[static_cast<std::size_t>(position - buffer_start)]);
  }

  void write_pending() {
    if (pending.empty()) return;
    std::string out;
    out.swap(pending);  // what fails to reach the file is not tried twice
    native.write_all(out);
  }
};

LineFiles::LineFiles() = default;

LineFiles::~LineFiles() {
  try {
    close_all_files();
  } catch (const Failure&) {
    // Nothing more can be done for a file that will not close on the way out.
  }
}

LineFiles::OpenFile& LineFiles::file(int number) const {
  check_number(number);
  if (!files_[number]) raise_failure(error::bad_file_number);
  return *files_[number];
}

bool LineFiles::is_open(int number) const {
  return number >= 1 && number <= highest_number && files_[number] != nullptr;
}

void LineFiles::check_free(int number, const SjisString& name) const {
  check_number(number);
  check_name_length(name);
  if (files_[number]) raise_failure(error::file_already_open, name);
  check_name_characters(name);
}

void LineFiles::open_for_reading(int number, const SjisString& name) {
  check_free(number, name);
  if (!native_file_exists(name)) raise_failure(error::file_not_found, name);
  auto opened = std::make_unique<OpenFile>(Mode::reading, name, NativeFile::open_for_reading(name));
  opened->size = opened->native.size();
  files_[number] = std::move(opened);
}

void LineFiles::open_for_writing(int number, const SjisString& name) {
  check_free(number, name);
  if (native_file_exists(name)) raise_failure(error::file_exists, name);
  files_[number] = std::make_unique<OpenFile>(Mode::writing, name, NativeFile::create_new(name));
}

void LineFiles::open_for_appending(int number, const SjisString& name) {
  check_free(number, name);
  files_[number] = std::make_unique<OpenFile>(Mode::writing, name, NativeFile::open_for_appending(name));
}

SjisString LineFiles::read_text_line(int number) {
  OpenFile& f = file(number);
  if (f.mode != Mode::reading) raise_failure(error::bad_file_number, f.name);
  if (f.position >= f.size) raise_failure(error::read_past_end, f.name);
  SjisString line;
  while (f.position < f.size && f.fill()) {
    const char* begin = f.buffer.data() + (f.position - f.buffer_start);
    const char* end = f.buffer.data() + f.buffer.size();
    const char* stop = begin;
    while (stop != end && *stop != '\r' && *stop != '\0' && *stop != 26) ++stop;
    line.append(begin, stop);
    f.position += static_cast<std::uint64_t>(stop - begin);
    if (stop == end) continue;

    const char c = *stop;
    ++f.position;
    if (c == '\r') {
      if (f.position < f.size && f.fill() && f.byte_at_position() == '\n') ++f.position;
      return line;
    }
    // A 26 ends the line only as the file's very last byte; elsewhere it is
    // text, and the body filter finds it there. NUL bytes are dropped.
    if (c == 26) {
      if (f.position >= f.size) return line;
      line.push_back(c);
    }
  }
  return line;
}

bool LineFiles::at_end(int number) const {
  const OpenFile& f = file(number);
  return f.position + 1 >= f.size;
}

bool LineFiles::at_end_exactly(int number) const {
  const OpenFile& f = file(number);
  return f.position >= f.size;
}

void LineFiles::write_text_line(int number, std::initializer_list<std::string_view> items,
                                bool end_line) {
  OpenFile& f = file(number);
  if (f.mode != Mode::writing) raise_failure(error::bad_file_number, f.name);
  for (std::string_view item : items) f.pending.append(item);
  if (end_line) f.pending.append("\r\n");
  if (f.pending.size() >= block_size) f.write_pending();
}

void LineFiles::flush_to_disk(int number) {
  OpenFile& f = file(number);
  f.write_pending();
  f.native.sync();
}

void LineFiles::close_file(int number) {
  check_number(number);
  if (!files_[number]) return;
  std::unique_ptr<OpenFile> f = std::move(files_[number]);
  f->write_pending();
  f->native.close();
}

void LineFiles::close_all_files() {
  std::optional<Failure> first;
  for (int number = 1; number <= highest_number; ++number) {
    try {
      close_file(number);
    } catch (const Failure& failure) {
      if (!first) first = failure;
    }
  }
  if (first) throw *first;
}

void LineFiles::delete_file(const SjisString& name) {
  check_name_length(name);
  for (const auto& f : files_)
    if (f && f->name == name) raise_failure(error::file_already_open, name);
  if (!native_file_exists(name)) raise_failure(error::file_not_found, name);
  remove_native_file(name);
}

void LineFiles::replace_file(const SjisString& from, const SjisString& to) {
  check_name_length(from);
  check_name_length(to);
  replace_native_file(from, to);
}

bool is_bare_file_name(std::string_view name) {
  if (name == "." || name == "..") return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(name[i]);
    if (is_lead_byte(b))
      ++i;
    else if (b == '\\' || b == '/' || b == ':')
      return false;
  }
  return true;
}

}  // namespace mail2ren
