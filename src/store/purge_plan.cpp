/*
 * Works out a purge in one pass over a box file: the head is copied, then each mail-list line is
 * given a fate, and its bytes are either passed on or left out. The same pass digests the old and
 * new contents and ticks off what an earlier plan kept. A later plan can thus be checked against
 * an earlier one through same_reading and follows without either reading being held in memory.
 */
#include "store/purge_plan.h"

#include <algorithm>
#include <optional>

#include "store/converted_match.h"
#include "store/mailbox.h"

namespace mail2ren {
namespace {

/// The new box file's bytes as they are handed on, digested.
class Content {
 public:
  Content(PurgePlan& plan, const PlanOutput& output) : digest_(plan.content), output_(output) {}
  void add(std::string_view bytes) {
    // Digested even when nobody takes the bytes, so plans with and without an output can be
    // compared by content.
    digest_.add(bytes);
    if (output_.content) output_.content(bytes);
  }

 private:
  BytesDigest& digest_;
  const PlanOutput& output_;
};

}  // namespace

PurgePlan plan_purge(ReadBytes reading, const SjisString& name, const ConvertedMails& converted,
                     const MessageFileLook& look, const std::vector<std::uint64_t>& earlier_kept,
                     const PlanOutput& output) {
  PurgePlan plan;
  BoxFileReader box(std::move(reading), name);
  {
    Content content(plan, output);
    plan.has_mail_list = box.read_head([&](std::string_view line) { content.add(line); });
    if (plan.has_mail_list) {
      ConvertedMatch match(converted);
      // Each mail the earlier plan kept is ticked off as a line lists it: what
      // every line lists is never gathered.
      std::vector<bool> found(earlier_kept.size(), false);
      std::size_t found_count = 0;
      std::vector<std::uint64_t> listed;
      std::string scratch;
      SjisString entry_name;
      while (const std::optional<BoxLine> line = box.next_entry()) {
        const std::string_view text = line->text(scratch);
        const bool ended = line->ended_for_good;
        if (!ended) plan.may_be_unfinished = true;
        LineFate fate = LineFate::not_an_entry;
        if (mailbox::EntryReading entry = mailbox::read_mail_entry(text); entry.error == 0) {
          // Taken before the fate is settled, so a converted mail whose line has to stay still
          // counts as listed in not_taken() below.
          const std::optional<ConvertedMail> mail = match.take(entry.entry.name);
          if (!mail) {
            fate = LineFate::not_converted;
          } else if (!ended) {
            fate = LineFate::may_still_grow;
          } else if (text.find('\n') != std::string_view::npos) {
            fate = LineFate::may_hold_two_entries;
          } else {
            const MessageFile state = look(entry.entry.name, *mail);
            // A missing file falls under removed as well, but only an unchanged one is handed to
            // to_delete. The fate is set before that call, so what the callback finds out cannot
            // alter this line's fate.
            fate = state == MessageFile::changed ? LineFate::file_changed : LineFate::removed;
            if (state == MessageFile::unchanged) {
              ++plan.files_to_delete;
              if (output.to_delete) output.to_delete(entry.entry.name, *mail);
            }
          }
        }
        if (output.fate) output.fate(fate);
        listed.clear();
        append_listed(text, listed);
        for (const std::uint64_t mail : listed) {
          // The binary search needs earlier_kept sorted and without duplicates, as sort_unique
          // leaves kept at the end of a plan.
          const auto at_kept = std::lower_bound(earlier_kept.begin(), earlier_kept.end(), mail);
          if (at_kept == earlier_kept.end() || *at_kept != mail) continue;
          const auto i = static_cast<std::size_t>(at_kept - earlier_kept.begin());
          // Counts a mail once however many lines list it: with {3, 7, 9} kept earlier and lines
          // listing 7, 7 and 3, the count is 2, not 3, and follows stays false.
          if (!found[i]) {
            found[i] = true;
            ++found_count;
          }
        }
        if (fate == LineFate::removed) {
          plan.removes_lines = true;
        } else {
          plan.kept.insert(plan.kept.end(), listed.begin(), listed.end());
          content.add(line->raw);
        }
      }
      if (match.not_taken() > 0) plan.may_be_unfinished = true;
      // An empty earlier_kept makes this true at once, as 0 equals 0.
      plan.follows = found_count == earlier_kept.size();
    } else {
      // Without a mail list nothing goes; the rest is read for its digest.
      while (box.next_entry()) {
      }
    }
  }
  // Asked for only after the entries have been read to their end, so that the digest covers the
  // whole reading.
  plan.reading = box.bytes();
  sort_unique(plan.kept);
  return plan;
}

}  // namespace mail2ren
