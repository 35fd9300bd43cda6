#include "store/purge_plan.h"

#include <algorithm>
#include <optional>

#include "store/mailbox.h"

namespace mail2ren {

PurgePlan plan_purge(BoxReading reading, const ConvertedMails& converted, const MessageFileLook& look,
                     const std::vector<std::uint64_t>& earlier_kept) {
  PurgePlan plan;
  plan.reading = std::move(reading);
  const BoxReading& box = plan.reading;
  if (!box.mail_list) return plan;
  const BoxLines lines = box.entries();
  const std::size_t line_count = lines.size();
  plan.fates.reserve(line_count);
  // Each mail the earlier plan kept is ticked off as a line lists it: what
  // every line lists is never gathered.
  std::vector<bool> found(earlier_kept.size(), false);
  std::size_t found_count = 0;
  std::vector<std::uint64_t> listed;
  // The first pass decides each line's fate; the new box file and the names
  // to delete are gathered in a second one, at their size: a purge of most
  // of a folder leaves a small box file, and a growing list is, while it
  // doubles, twice its size.
  std::vector<bool> deletes(line_count, false);
  std::size_t content_size = *box.mail_list;
  std::size_t kept_lines = 0;
  std::size_t names = 0;
  std::string scratch;
  std::vector<bool> seen(converted.size(), false);
  std::size_t converted_seen = 0;
  std::size_t at = 0;
  for (const BoxLine& line : lines) {
    const std::string_view text = box.text(line, scratch);
    const bool ended = box.ended_for_good(line);
    if (!ended) plan.may_be_unfinished = true;
    LineFate fate = LineFate::not_an_entry;
    if (mailbox::EntryReading entry = mailbox::read_mail_entry(text); entry.error == 0) {
      const std::optional<std::size_t> place = converted.place_of(entry.entry.name);
      if (!place) {
        fate = LineFate::not_converted;
      } else {
        if (!seen[*place]) {
          seen[*place] = true;
          ++converted_seen;
        }
        if (!ended) {
          fate = LineFate::may_still_grow;
        } else if (text.find('\n') != std::string_view::npos) {
          fate = LineFate::may_hold_two_entries;
        } else {
          const MessageFile state = look(*place, entry.entry.name);
          fate = state == MessageFile::changed ? LineFate::file_changed : LineFate::removed;
          if (state == MessageFile::unchanged) {
            deletes[at] = true;
            ++names;
          }
        }
      }
    }
    plan.fates.push_back(fate);
    listed.clear();
    append_listed(text, listed);
    for (const std::uint64_t mail : listed) {
      const auto at_kept = std::lower_bound(earlier_kept.begin(), earlier_kept.end(), mail);
      if (at_kept == earlier_kept.end() || *at_kept != mail) continue;
      const auto i = static_cast<std::size_t>(at_kept - earlier_kept.begin());
      if (!found[i]) {
        found[i] = true;
        ++found_count;
      }
    }
    if (fate == LineFate::removed) {
      plan.removes_lines = true;
    } else {
      content_size += line.end - line.begin;
      ++kept_lines;
    }
    ++at;
  }
  if (converted_seen < converted.distinct_names()) plan.may_be_unfinished = true;
  plan.follows = found_count == earlier_kept.size();

  plan.content.reserve(content_size);
  plan.content.append(box.bytes, 0, *box.mail_list);
  plan.kept.reserve(kept_lines);
  plan.to_delete.reserve(names);
  at = 0;
  for (const BoxLine& line : lines) {
    // The reading is under 4 GiB (read_box_file).
    if (deletes[at]) plan.to_delete.push_back(static_cast<std::uint32_t>(line.begin));
    if (plan.fates[at] != LineFate::removed) {
      append_listed(box.text(line, scratch), plan.kept);
      plan.content.append(box.raw(line));
    }
    ++at;
  }
  sort_unique(plan.kept);
  return plan;
}

}  // namespace mail2ren
