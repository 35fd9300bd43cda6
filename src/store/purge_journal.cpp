#include "store/purge_journal.h"

#include <charconv>
#include <cstring>
#include <string>

namespace mail2ren {
namespace {

constexpr std::string_view start_line = "mail2ren purge journal 1";
constexpr std::string_view temporary_word = "temporary ";
constexpr std::string_view file_word = "file ";
constexpr std::string_view end_line = "end";
constexpr std::string_view line_end = "\r\n";

void append_number(std::uint64_t n, std::string& to) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, n);
  to.append(digits, result.ptr);
  to += ' ';
}

/// The number at the start of `text` and the space after it, taken off.
std::optional<std::uint64_t> take_number(std::string_view& text) {
  std::uint64_t n = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), n);
  if (result.ec != std::errc() || result.ptr == text.data() + text.size() || *result.ptr != ' ')
    return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(result.ptr - text.data()) + 1);
  return n;
}

}  // namespace

std::string journal_start() { return std::string(start_line) + std::string(line_end); }

std::string journal_temporary(std::string_view name) {
  return std::string(temporary_word) + std::string(name) + std::string(line_end);
}

void append_journal_file(const JournalEntry& entry, std::string& to) {
  to += file_word;
  const FileIdentity& id = entry.identity;
  for (std::uint64_t n : {id.device, id.file, id.size, static_cast<std::uint64_t>(id.modified),
                          static_cast<std::uint64_t>(id.changed)})
    append_number(n, to);
  to += entry.message_name;
  to += line_end;
}

std::string journal_end() { return std::string(end_line) + std::string(line_end); }

std::optional<JournalEntry> read_journal_file(std::string_view line) {
  if (!line.starts_with(file_word)) return std::nullopt;
  line.remove_prefix(file_word.size());
  std::uint64_t parts[5];
  for (std::uint64_t& part : parts) {
    const std::optional<std::uint64_t> n = take_number(line);
    if (!n) return std::nullopt;
    part = *n;
  }
  // What is left is the name, which may be empty: the mail of the file
  // ".wml".
  JournalEntry entry;
  entry.identity.device = parts[0];
  entry.identity.file = parts[1];
  entry.identity.size = parts[2];
  entry.identity.modified = static_cast<std::int64_t>(parts[3]);
  entry.identity.changed = static_cast<std::int64_t>(parts[4]);
  entry.message_name = SjisString(line);
  return entry;
}

std::optional<std::string_view> JournalLines::next() {
  std::size_t from = begin_;
  for (;;) {
    const std::string_view bytes(buffer_.data(), end_);
    const std::size_t end = bytes.find(line_end, from);
    if (end != std::string_view::npos) {
      const std::string_view line = bytes.substr(begin_, end - begin_);
      begin_ = end + line_end.size();
      return line;
    }
    // The line so far goes to the buffer's start and more is read after it;
    // the search goes on from its last byte, perhaps a line end's CR.
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    from = end_ > 0 ? end_ - 1 : 0;
    if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
    const std::size_t got = read_(buffer_.data() + end_, buffer_.size() - end_);
    if (got == 0) return std::nullopt;
    end_ += got;
  }
}

std::optional<PurgeJournal> read_journal(const ReadBytes& read, const std::function<void(JournalEntry)>& file) {
  PurgeJournal journal;
  bool started = false;
  JournalLines lines(read);
  while (std::optional<std::string_view> line = lines.next()) {
    if (!started) {
      if (*line != start_line) return std::nullopt;
      started = true;
    } else if (*line == end_line) {
      journal.ended = true;
    } else if (line->starts_with(temporary_word)) {
      line->remove_prefix(temporary_word.size());
      if (line->empty()) return std::nullopt;
      journal.temporaries.emplace_back(*line);
    } else if (std::optional<JournalEntry> entry = read_journal_file(*line)) {
      ++journal.files;
      file(std::move(*entry));
    } else {
      return std::nullopt;
    }
  }
  // A line cut short by a stop while the journal was written: nothing was
  // replaced yet, since the end is written whole before that.
  if (!started && !start_line.starts_with(lines.rest())) return std::nullopt;
  return journal;  // made, and stopped before its first line, if empty
}

}  // namespace mail2ren
