#include "store/box_file.h"

#include <algorithm>
#include <limits>

#include "conversion/mail_digest.h"
#include "store/mailbox.h"
#include "text/failure.h"

namespace mail2ren {
namespace {

constexpr int most_kept_lines = 100;

BoxLine line_at(std::string_view bytes, std::size_t begin) {
  // The whole file is at hand: the rule always finds the line's end.
  const LineSpan span = *find_line_end(bytes, begin, true);
  return {begin, span.text_end, span.end};
}

/// The line's text as the line files deliver it: without its NUL bytes,
/// in `scratch` only when it has any.
std::string_view line_text(std::string_view bytes, const BoxLine& line, std::string& scratch) {
  const std::string_view raw = bytes.substr(line.begin, line.text_end - line.begin);
  if (raw_is_text(raw)) return raw;
  scratch.clear();
  append_line_text(raw, scratch);
  return scratch;
}

}  // namespace

void BoxLines::const_iterator::find(std::size_t at) {
  line_ = at < bytes_.size() ? line_at(bytes_, at) : BoxLine{at, at, at};
}

std::size_t BoxLines::size() const {
  std::size_t lines = 0;
  for (auto line = begin(); line != end(); ++line) ++lines;
  return lines;
}

std::string_view BoxReading::text(const BoxLine& line, std::string& scratch) const {
  return line_text(bytes, line, scratch);
}

BoxReading read_box_file(std::string file_bytes, const SjisString& name) {
  if (file_bytes.size() > std::numeric_limits<std::uint32_t>::max()) raise_failure(error::out_of_memory, name);
  BoxReading box;
  box.bytes = std::move(file_bytes);
  const std::string_view bytes = box.bytes;
  std::string scratch;
  int n = 0;
  std::size_t p = 0;
  while (p < bytes.size()) {
    const BoxLine line = line_at(bytes, p);
    p = line.end;
    // The lines up to "[Mails]" are a hundred at most; the 101st ends the
    // purge before anything changes.
    if (++n > most_kept_lines) raise_failure(error::out_of_range, name);
    if (box.text(line, scratch) == mailbox::mail_list_line) {
      box.mail_list = p;
      break;
    }
  }
  return box;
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

std::string_view entry_name_at(std::string_view bytes, std::size_t line_begin, std::string& scratch) {
  const std::string_view text = line_text(bytes, line_at(bytes, line_begin), scratch);
  return mailbox::listed_name(text).value_or(text);
}

void sort_unique(std::vector<std::uint64_t>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

std::vector<std::uint64_t> listed_in(std::string_view bytes) {
  std::vector<std::uint64_t> listed;
  std::string scratch;
  for (std::size_t p = 0; p < bytes.size();) {
    const BoxLine line = line_at(bytes, p);
    append_listed(line_text(bytes, line, scratch), listed);
    p = line.end;
  }
  sort_unique(listed);
  return listed;
}

}  // namespace mail2ren
