#include "store/purge_plan.h"

#include <algorithm>
#include <optional>

#include "store/mailbox.h"

namespace mail2ren {

bool PurgePlan::can_follow(const std::vector<std::uint64_t>& earlier_kept) const {
  return reading.mail_list && std::includes(listed.begin(), listed.end(), earlier_kept.begin(), earlier_kept.end());
}

PurgePlan plan_purge(BoxReading reading, const ConvertedMails& converted, const MessageFileLook& look) {
  PurgePlan plan;
  plan.reading = std::move(reading);
  const BoxReading& box = plan.reading;
  if (!box.mail_list) return plan;
  plan.content.reserve(box.bytes.size());
  plan.content.append(box.bytes, 0, *box.mail_list);
  plan.fates.reserve(box.entries.size());
  plan.listed.reserve(box.entries.size());
  std::string scratch;
  std::vector<bool> seen(converted.size(), false);
  std::size_t converted_seen = 0;
  for (const BoxLine& line : box.entries) {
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
          if (state == MessageFile::unchanged) plan.to_delete.push_back(entry.entry.name);
        }
      }
    }
    plan.fates.push_back(fate);
    const std::size_t first = plan.listed.size();
    append_listed(text, plan.listed);
    if (fate == LineFate::removed) {
      plan.removes_lines = true;
    } else {
      plan.kept.insert(plan.kept.end(), plan.listed.begin() + static_cast<std::ptrdiff_t>(first), plan.listed.end());
      plan.content.append(box.raw(line));
    }
  }
  if (converted_seen < converted.distinct_names()) plan.may_be_unfinished = true;
  sort_unique(plan.listed);
  sort_unique(plan.kept);
  return plan;
}

}  // namespace mail2ren
