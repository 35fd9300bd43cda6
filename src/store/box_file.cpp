#include "store/box_file.h"

#include <algorithm>
#include <cstring>

#include "store/mailbox.h"
#include "text/failure.h"
#include "text/line_ends.h"

namespace mail2ren {
namespace {

constexpr int most_kept_lines = 100;
/// How much of a box file is read at once.
constexpr std::size_t block_size = 1 << 16;

}  // namespace

std::string_view BoxLine::text(std::string& scratch) const {
  const std::string_view raw_text = raw.substr(0, text_size);
  if (raw_is_text(raw_text)) return raw_text;
  scratch.clear();
  append_line_text(raw_text, scratch);
  return scratch;
}

BoxLineReader::BoxLineReader(ReadBytes read) : read_(std::move(read)), buffer_(block_size, '\0') {}

std::optional<BoxLine> BoxLineReader::next() {
  for (;;) {
    const std::string_view rest(buffer_.data() + begin_, end_ - begin_);
    if (rest.empty() && file_ended_) return std::nullopt;
    // The rule looks only at the line's bytes and at what follows them, so
    // a line found in the bytes at hand is the line the whole file has.
    if (!rest.empty()) {
      if (const std::optional<LineSpan> span = find_line_end(rest, 0, file_ended_)) {
        begin_ += span->end;
        return BoxLine{rest.substr(0, span->end), span->text_end, line_ended_for_good(rest, *span)};
      }
    }
    // The line goes on past the bytes at hand: they move to the front, the
    // buffer grows only for a line longer than it, and more is read.
    if (begin_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + begin_, rest.size());
      end_ = rest.size();
      begin_ = 0;
    }
    if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
    const std::size_t got = read_(buffer_.data() + end_, buffer_.size() - end_);
    if (got == 0) file_ended_ = true;
    digest_.add(std::string_view(buffer_.data() + end_, got));
    end_ += got;
  }
}

bool BoxFileReader::read_head(const std::function<void(std::string_view)>& to) {
  std::string scratch;
  for (int n = 1;; ++n) {
    const std::optional<BoxLine> line = lines_.next();
    if (!line) return false;
    // The lines up to "[Mails]" are a hundred at most; the 101st ends the
    // purge before anything changes.
    if (n > most_kept_lines) raise_failure(error::out_of_range, name_);
    to(line->raw);
    if (line->text(scratch) == mailbox::mail_list_line) return true;
  }
}

ReadBytes bytes_of(std::string_view bytes) {
  return [bytes](char* to, std::size_t n) mutable {
    const std::size_t got = std::min(n, bytes.size());
    std::memcpy(to, bytes.data(), got);
    bytes.remove_prefix(got);
    return got;
  };
}

void append_listed(std::string_view text, std::vector<std::uint64_t>& to) {
  for (;;) {
    const std::size_t lf = text.find('\n');
    const std::string_view part = text.substr(0, lf);
    const std::optional<std::string_view> name = mailbox::listed_name(part);
    to.push_back(name ? digest_of_name(*name) : digest_of_other_text(part));
    if (lf == std::string_view::npos) return;
    text.remove_prefix(lf + 1);
  }
}

std::uint64_t listing_of(std::string_view message_name) { return digest_of_name(message_name); }

void sort_unique(std::vector<std::uint64_t>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

std::vector<std::uint64_t> listed_in(std::string_view bytes) {
  std::vector<std::uint64_t> listed;
  BoxLineReader lines(bytes_of(bytes));
  std::string scratch;
  while (const std::optional<BoxLine> line = lines.next()) append_listed(line->text(scratch), listed);
  sort_unique(listed);
  return listed;
}

}  // namespace mail2ren
