#include "lines/line_files.h"

#include <algorithm>

#include "text/failure.h"

namespace mail2ren {
namespace {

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

bool has_refused_character(const SjisString& name) {
  // "?" and "*" are wildcards to the file system, never part of a name; as
  // they are below 0x40, they are never the second byte of a character.
  // One look at each byte for all three tests: every mail's name is checked.
  for (char c : name)
    if (static_cast<unsigned char>(c) < 32 || c == '?' || c == '*') return true;
  return false;
}

void check_name_characters(const SjisString& name) {
  if (has_refused_character(name)) raise_failure(error::bad_file_name, name);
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

LineReader LineFiles::open_for_reading(const SjisString& name) { return open_for_reading(SjisString(name)); }

LineReader LineFiles::open_for_reading(SjisString&& name) {
  OpenedAhead now;
  now.name = std::move(name);
  return open_for_reading(std::move(now));
}

LineReader LineFiles::open_for_reading(OpenedAhead&& ahead) {
  SjisString& name = ahead.name;
  // Everything that can fail is done before the reader takes the name.
  FileIdentity opened_as;
  std::unique_ptr<File> file = opening(name, [&] {
    check_free(name);
    if (ahead.file) {
      opened_as = ahead.opened_as;
      return std::move(ahead.file);
    }
    std::unique_ptr<File> opened = on_existing_file(name, [&] { return file_system_.open_for_reading(name); });
    // One look at the file gives both its size and what it is.
    opened_as = opened->identity_when_opened();
    return opened;
  });
  return LineReader(open_names_, std::move(name), std::move(file), opened_as, &spare_buffer_, ahead.reading_started);
}

OpenedAhead LineFiles::open_ahead(SjisString name) {
  OpenedAhead ahead;
  ahead.name = std::move(name);
  // A name the opener would refuse, or one open now, is left to its turn:
  // the refusal is then raised where it always was.
  if (ahead.name.empty() || ahead.name.size() > longest_name || open_names_.contains(ahead.name) ||
      has_refused_character(ahead.name))
    return ahead;
  try {
    ahead.file = file_system_.open_for_reading(ahead.name);
    ahead.opened_as = ahead.file->identity_when_opened();
    // Now and then a file is left to be read in its turn, without asking:
    // that reading tells whether the files are in memory again.
    if (!reads_from_device()) {
      ask_gap_ = 0;
    } else {
      if (ask_gap_ == 0) ask_gap_ = until_asked_ = lines::first_ask_after;
      if (--until_asked_ != 0) {
        ahead.start_reading();
      } else {
        ask_gap_ = std::min(2 * ask_gap_, lines::ask_again_every);
        until_asked_ = ask_gap_;
      }
    }
  } catch (const Failure&) {
    // Tried again in its turn, which raises what is still wrong then.
  }
  return ahead;
}

LineWriter LineFiles::open_for_writing(const SjisString& name) {
  return opening(name, [&] {
    check_free(name);
    if (file_system_.exists(name)) raise_failure(error::file_exists, name);
    return LineWriter(open_names_, name, file_system_.create_exclusively(name), 0, nullptr);
  });
}

LineWriter LineFiles::open_for_appending(const SjisString& name) {
  return opening(name, [&] {
    check_free(name);
    std::unique_ptr<File> file = file_system_.open_for_appending(name);
    const std::uint64_t end = file->position();
    return LineWriter(open_names_, name, std::move(file), end, &file_system_);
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
