#include "store/folder_purge.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "conversion/mail_digest.h"
#include "platform/stop_signals.h"
#include "store/background_releases.h"
#include "store/box_file.h"
#include "store/box_replacement.h"
#include "store/file_reading.h"
#include "store/journal_file.h"
#include "store/mailbox.h"
#include "store/purge_journal.h"
#include "store/purge_plan.h"
#include "store/purge_refusal.h"
#include "store/steps_at_once.h"
#include "text/failure.h"

namespace mail2ren {
namespace {

/// How many steps a reading that may be unfinished must stand unchanged.
constexpr int steps_to_settle = 5;
/// How often a box file that keeps growing is caught up with before the
/// replacement goes ahead; what comes later is carried over afterwards.
constexpr int most_catch_ups = 3;
constexpr std::size_t longest_name = 255;

using Clock = FileSystem::Clock;

/// The box file's name leads to another file than the one the purge began
/// on: the purge starts again from that one.
struct BoxFileMoved {};

/// What stays the same through one purge.
struct Purge {
  LineFiles& files;
  FileSystem& fs;
  const ConvertedMails& converted;
  Progress& counter;
  const PurgePatience patience;
  const SjisString box_name;  ///< as the mailbox names it, for the user
  const SjisString folder_title;
  /// The file it leads to: a box file that is a symbolic link has the file
  /// it leads to rewritten, beside itself, and the link stays as it is.
  const SjisString box_path;
  const Clock::time_point deadline;

  void sleep_a_step() const { fs.sleep_until(fs.now() + patience.step); }

  /// Waits one step, or gives up with `why` once the patience is spent.
  void pause_or_give_up(PurgeRefusal why) const {
    check_stop_signal();
    if (fs.now() >= deadline) refuse_purge(box_name, why);
    sleep_a_step();
    check_stop_signal();
  }
};

/// The box file, opened and locked.
struct LockedBox {
  std::unique_ptr<File> file;
  FileIdentity identity;  ///< what it was when it was opened
};

/// True when the box file's name still leads to the file `identity` was
/// taken of.
bool still_the_file(const Purge& purge, const FileIdentity& identity) {
  try {
    return purge.fs.identity(purge.box_path).same_file(identity);
  } catch (const Failure&) {
    return false;
  }
}

/// A plan of the box file as it stands, read from its start; `most` bytes
/// of it at most.
PurgePlan plan_of(const Purge& purge, const MessageFileLooks& looks, File& box,
                  const std::vector<std::uint64_t>& earlier_kept, const PlanOutput& output = {},
                  std::uint64_t most = std::numeric_limits<std::uint64_t>::max()) {
  return plan_purge(reading_of(box, 0, most), purge.box_name, purge.converted, std::cref(looks), earlier_kept, output);
}

/// Opens the box file and takes its lock, waiting while another copy of
/// the program holds it. A lock taken on a file that has meanwhile been
/// replaced (by that other copy) is no lock of the box file.
std::unique_ptr<File> open_box_locked(const Purge& purge) {
  for (;;) {
    std::unique_ptr<File> file = purge.fs.open_for_reading(purge.box_path);
    const LockTry lock = file->try_lock();
    if (lock == LockTry::not_offered) refuse_purge(purge.box_name, PurgeRefusal::cannot_lock);
    if (lock == LockTry::taken && purge.fs.identity(purge.box_path).same_file(file->identity())) return file;
    file->close();
    purge.pause_or_give_up(PurgeRefusal::purged_elsewhere);
  }
}

/// The box file, locked, as the file to be replaced. A second name would
/// go on naming the old file, with the mails whose files are deleted. A
/// replacement that a stopped purge of this very file left is removed:
/// with the lock held, no other purge can be writing it.
LockedBox take_box_file(const Purge& purge) {
  LockedBox box;
  box.file = open_box_locked(purge);
  box.identity = box.file->identity();
  if (box.identity.links > 1) refuse_purge(purge.box_name, PurgeRefusal::more_than_one_link);
  const SjisString stale = mailbox::replacement_box_path(purge.box_path, box.identity.file);
  if (purge.fs.exists(stale)) purge.fs.remove(stale);
  return box;
}

/// A plan from a reading that may be trusted: it has the lines up to
/// "[Mails]", and lists every mail that the earlier reading kept
/// (`earlier_kept`, empty for the first). A reading that lacks them was
/// taken while another program rewrote the file; it is read again until
/// the patience is spent. A reading that may be unfinished is trusted once
/// it has stood unchanged for a while (a mail the user deleted meanwhile, a
/// box file that ends without a line end).
PurgePlan settled_plan(const Purge& purge, const MessageFileLooks& looks, File& box,
                       const std::vector<std::uint64_t>& earlier_kept) {
  std::optional<PurgePlan> unfinished;
  Clock::time_point unfinished_since;
  for (;;) {
    PurgePlan plan = plan_of(purge, looks, box, earlier_kept);
    if (plan.follows) {
      if (!plan.may_be_unfinished) return plan;
      if (unfinished && unfinished->same_reading(plan)) {
        if (purge.fs.now() - unfinished_since >= steps_to_settle * purge.patience.step) return plan;
      } else {
        unfinished = plan;
        unfinished_since = purge.fs.now();
      }
    }
    purge.pause_or_give_up(PurgeRefusal::box_file_rewritten);
  }
}

/// A new box file made from the box file's reading, whose plan is `plan`;
/// nothing when the box file no longer holds that reading.
std::unique_ptr<BoxReplacement> write_replacement(const Purge& purge, JournalFile& journal,
                                                  const MessageFileLooks& looks, File& box, const PurgePlan& plan,
                                                  const FileIdentity& replaced) {
  SjisString name = mailbox::replacement_box_path(purge.box_path, replaced.file);
  if (name.size() > longest_name) raise_failure(error::bad_file_name, name);
  journal.note_temporary(name);
  auto replacement = std::make_unique<BoxReplacement>(purge.fs, std::move(name));
  // The lock goes with the new file into the box file's place, so that no
  // other purge starts on it while this one goes on.
  const LockTry lock = replacement->file().try_lock();
  if (lock == LockTry::not_offered) refuse_purge(purge.box_name, PurgeRefusal::cannot_lock);
  if (lock != LockTry::taken) refuse_purge(purge.box_name, PurgeRefusal::purged_elsewhere);
  try {
    replacement->file().take_owner_and_mode(replaced);
  } catch (const Failure& failure) {
    if (failure.number() != error::access_denied) throw;
    refuse_purge(purge.box_name, PurgeRefusal::owner_not_kept);
  }
  PlanOutput output;
  output.content = [&](std::string_view line) { replacement->write_line(line); };
  // The box file is read again for the content, as far as the plan read
  // it: that must be the reading that was planned (a box file that has
  // grown since is caught up with later).
  if (!plan_of(purge, looks, box, {}, output, plan.reading.size()).same_reading(plan)) return nullptr;
  replacement->sync();
  return replacement;
}

/// The plan of the box file as it stands when its content is the old
/// plan's with more, as when lines were appended since: what is more goes
/// into the replacement, which holds the old content. Nothing otherwise:
/// the replacement may hold more than any plan's content then, and must go.
std::optional<PurgePlan> caught_up(const Purge& purge, const MessageFileLooks& looks, File& box,
                                   const PurgePlan& plan, BoxReplacement& replacement) {
  Prefix content(plan.content.size());
  PlanOutput output;
  output.content = [&](std::string_view line) { replacement.write_line(content.pass(line)); };
  PurgePlan next = plan_of(purge, looks, box, {}, output);
  if (next.may_be_unfinished || !content.is(plan.content.value())) return std::nullopt;
  replacement.sync();
  return next;
}

/// The new box file in place, and of its plan only what the deletions need.
struct Installed {
  std::unique_ptr<File> old_box;  ///< the box file it replaced, still open
  std::unique_ptr<File> box;      ///< the new box file, locked
  /// What the old box file held when last read, as its digest: it is only
  /// ever compared with a later reading's start.
  BytesDigest old_bytes;
  /// What the new box file lists as far as this purge knows, sorted, and
  /// its last line, which bytes carried over may go on.
  std::vector<std::uint64_t> listed;
  std::string last_line;
};

/// Copies to the new box file what reached the old one after it was last
/// read. With `wait`, until no other program holds the old file open (or
/// the patience is spent): after that nothing more can reach it.
enum class Waiting { until_let_go, no };
void carry_appends(const Purge& purge, Installed& installed, Waiting waiting) {
  const Clock::time_point give_up = purge.fs.now() + purge.patience.longest;
  for (bool last = false;;) {
    // Only a file that has grown can hold more to carry over; one changed
    // otherwise was rewritten by a program that held it, which the new
    // box file knows nothing of. What it held is read again a block at a
    // time, and what follows is carried only when that is as it was.
    if (installed.old_box->size() > installed.old_bytes.size()) {
      Prefix known(installed.old_bytes.size());
      const std::uint64_t known_digest = installed.old_bytes.value();
      std::string block(block_size, '\0');
      const ReadBytes read = reading_of(*installed.old_box);
      bool carried = false;
      while (const std::size_t got = read(block.data(), block.size())) {
        const std::string_view more = known.pass(std::string_view(block.data(), got));
        if (more.empty()) continue;
        if (!known.is(known_digest)) break;
        installed.box->write_all(more);
        installed.old_bytes.add(more);
        // A line of the new box file that the bytes go on, and those
        // they begin, list what a mail client sees there.
        const std::string joined = installed.last_line + std::string(more);
        BoxLineReader lines(bytes_of(joined));
        std::string scratch;
        while (const std::optional<BoxLine> line = lines.next()) {
          append_listed(line->text(scratch), installed.listed);
          installed.last_line.assign(line->raw);
        }
        carried = true;
      }
      if (carried) {
        installed.box->sync();
        sort_unique(installed.listed);
      }
    }
    if (waiting == Waiting::no || last) return;
    switch (installed.old_box->open_elsewhere()) {
      case OpenElsewhere::no:
        // A write that ended just before the look has not been copied yet.
        last = true;
        break;
      case OpenElsewhere::unknown:
        // No way to tell: a moment for a write under way, then once more.
        purge.sleep_a_step();
        last = true;
        break;
      case OpenElsewhere::yes:
        check_stop_signal();
        if (purge.fs.now() >= give_up) return;
        purge.sleep_a_step();
        break;
    }
  }
}

/// The new box file, made from `plan`'s reading, is in place. A program
/// that opened the old one before may still append to it: that is carried
/// into the new one.
Installed after_replacement(const Purge& purge, LockedBox old_box, std::unique_ptr<File> box, PurgePlan& plan,
                            const BoxReplacement& replacement) {
  // The new box file holds the plan's content; the old one, its reading,
  // whose digest goes on with what is carried over.
  Installed installed{std::move(old_box.file), std::move(box), plan.reading, std::move(plan.kept),
                      replacement.last_line()};
  carry_appends(purge, installed, Waiting::until_let_go);
  return installed;
}

/// Puts the plan's box file in place of the box file and returns it;
/// nothing when the box file no longer lists a mail to remove. Right
/// before the replacement the box file is read a last time (on Windows with
/// writes denied from then on): what was appended since the plan's reading
/// goes into the new file too; any other change makes a new plan from the
/// file as it stands.
std::optional<Installed> replace_box_file(const Purge& purge, JournalFile& journal, MessageFileLooks& looks,
                                          LockedBox box, PurgePlan plan) {
  std::unique_ptr<BoxReplacement> replacement =
      write_replacement(purge, journal, looks, *box.file, plan, box.identity);
  // Another program has put a new file in the box file's place: that one
  // is the box file now.
  auto take_the_new_box_file = [&](PurgeRefusal why = PurgeRefusal::box_file_rewritten) {
    replacement.reset();
    box.file.reset();
    purge.pause_or_give_up(why);
    box = take_box_file(purge);
    plan = settled_plan(purge, looks, *box.file, plan.kept);
  };
  for (int catch_ups = 0;;) {
    // The name is followed again: a link that leads elsewhere now, or a
    // file saved over the link, is another box file, read from the start.
    if (purge.fs.linked_file(purge.box_name) != purge.box_path) throw BoxFileMoved{};
    if (!purge.fs.identity(purge.box_path).same_file(box.file->identity())) {
      take_the_new_box_file();
    } else if (!box.file->deny_writes()) {
      // Held open for writing by another program (Windows).
      purge.pause_or_give_up(PurgeRefusal::box_file_rewritten);
      continue;
    } else if (box.file->open_elsewhere() == OpenElsewhere::yes) {
      // A mail client that holds the box file open may write to it after
      // the replacement, where nobody reads it again, or save what it holds
      // over the new one: the purge waits for it to let go.
      purge.pause_or_give_up(PurgeRefusal::box_file_held_open);
      continue;
    } else {
      bool ready = replacement && file_holds(*box.file, plan.reading);
      if (!ready) {
        std::optional<PurgePlan> next;
        // A replacement not made: the box file changed as it was written.
        if (!replacement) purge.pause_or_give_up(PurgeRefusal::box_file_rewritten);
        // Appended to since it was read: the new lines go into the new
        // file too (less those of converted mails). A file that keeps
        // growing is caught up with a few times, so that its last reading
        // comes right before the replacement; whatever comes later is
        // carried over afterwards.
        if (replacement) next = caught_up(purge, looks, *box.file, plan, *replacement);
        if (next) {
          plan = std::move(*next);
          if (++catch_ups < most_catch_ups) continue;
          ready = true;
        } else {
          // Rewritten since it was read, perhaps still being written, or
          // appended to with lines of converted mails: a new plan from what
          // it holds now.
          replacement.reset();
          plan = settled_plan(purge, looks, *box.file, plan.kept);
        }
      }
      if (ready) {
        switch (journal.note_files_and_end(
            [&](const PlanOutput& output) {
              return plan_of(purge, looks, *box.file, {}, output, plan.reading.size()).same_reading(plan);
            },
            looks)) {
          case Noted::ended:
            if (std::unique_ptr<File> installed = replacement->install(*box.file, purge.box_path))
              return after_replacement(purge, std::move(box), std::move(installed), plan, *replacement);
            // A file saved in the box file's place at the very last moment,
            // noticed at the swap and kept; or (Windows) the box file itself,
            // held open by another program just then: it is taken again.
            take_the_new_box_file(still_the_file(purge, box.identity) ? PurgeRefusal::box_file_held_open
                                                                       : PurgeRefusal::box_file_rewritten);
            break;
          case Noted::not_as_converted:
            // A message file changed or gone since the conversion: its line
            // is kept, or its file not deleted, in a plan made anew.
            replacement.reset();
            plan = settled_plan(purge, looks, *box.file, plan.kept);
            break;
          case Noted::reading_changed:
            // Changed since the look right before: looked at once more.
            continue;
        }
      }
    }
    if (!plan.removes_lines) return std::nullopt;
    if (!replacement) replacement = write_replacement(purge, journal, looks, *box.file, plan, box.identity);
    catch_ups = 0;
  }
}

/// Gives a file moved aside that is not the one looked at its name again;
/// when another file has taken the name meanwhile, or the move fails, it
/// stays where it is.
void put_back(const Purge& purge, const SjisString& doomed, const SjisString& path) noexcept {
  try {
    purge.fs.rename_without_replacing(doomed, path);
  } catch (const Failure&) {
  }
}

/// Deletes the message file `path` if `is_it` holds for it; otherwise
/// says why it stays. The look and the deletion are one step on the file,
/// not two on a name that another program could give to a new file in
/// between: the file is moved aside (to `doomed`) first, and what was moved
/// is the file deleted, or put back when it is not the one looked at. The
/// change time is left out of that second look, since the move itself
/// changes it.
template <class IsIt>
std::optional<KeptFile> delete_if(const Purge& purge, BackgroundReleases& releases, const SjisString& path,
                                  const SjisString& doomed, IsIt is_it) {
  FileIdentity looked;
  try {
    looked = purge.fs.identity(path);
  } catch (const Failure& failure) {
    // Already gone (AL-Mail removed it, or the entry was listed twice).
    if (failure.number() != error::file_not_found) throw;
    return KeptFile::already_gone;
  }
  if (!is_it(looked)) return KeptFile::changed;
  try {
    purge.fs.rename_without_replacing(path, doomed);
  } catch (const Failure& failure) {
    if (failure.number() == error::file_not_found) return KeptFile::already_gone;
    // One that a stopped purge left in the way: the file stays where it is.
    if (failure.number() == error::file_exists) return KeptFile::changed;
    throw;
  }
  // A failure from here on leaves the file aside, where the journal finds
  // it: put back, its change time would no longer be the one noted.
  Removal removal = purge.fs.remove_if_same(doomed, looked);
  if (removal.removed) {
    releases.hand_on(std::move(removal.rest));
    return std::nullopt;
  }
  // Another file took the name in the moment between the look and the
  // move: it goes back.
  put_back(purge, doomed, path);
  return KeptFile::changed;
}

bool same_state(const FileIdentity& a, const FileIdentity& b) { return a.same_as(b) && a.changed == b.changed; }

/// How many message files are dealt with between two gatherings of what
/// came of them: what is noted of each stays in memory only that long.
constexpr std::size_t files_a_round = 4096;

/// How many deleted files are let go of at once, away from the deletions,
/// and how many more may wait for that, each holding a descriptor. On ext4
/// mounted with discard, the purge's steps on 100,000 files took 8.3 to
/// 8.7 s with the last close in each of eight deletions at once, and 3.7 to
/// 5.3 s with it left to 32 threads (64: no faster); some 160 descriptors
/// are far below any process's limit, and one that has none left to give
/// deletes as before.
constexpr unsigned releases_at_once = 32;
constexpr std::size_t releases_waiting = 128;

/// Deletes the message files that the journal noted right before its end
/// and that the new box file does not list after all, each only while it
/// is still the very file noted, which is the file converted. A few at a
/// time where the file system takes that: each file's steps are its own,
/// and what came of them is gathered a round at a time in the order of
/// the names, whatever the order they finished in.
PurgeOutcome delete_message_files(const Purge& purge, Installed& installed, const JournalFile& journal) {
  PurgeOutcome outcome;
  outcome.replaced = true;
  const std::vector<std::uint64_t>& listed = installed.listed;
  const unsigned at_once = purge.fs.calls_at_once();
  JournalFile::Files files = journal.files();
  BackgroundReleases releases(releases_at_once, releases_waiting);
  std::size_t taken = 0;
  for (;;) {
    std::vector<JournalEntry> round = files.next_round(files_a_round);
    if (round.empty()) break;
    taken += round.size();
    // Each name once: a mail listed twice was converted twice, and its
    // file is deleted once.
    std::stable_sort(round.begin(), round.end(),
                     [](const JournalEntry& a, const JournalEntry& b) { return a.message_name < b.message_name; });
    const auto same_name = [](const JournalEntry& a, const JournalEntry& b) { return a.message_name == b.message_name; };
    round.erase(std::unique(round.begin(), round.end(), same_name), round.end());
    std::vector<std::optional<KeptFile>> why_kept(round.size());
    const std::size_t done = run_steps_at_once(
        round.size(), at_once,
        [&](std::size_t i) {
          const JournalEntry& entry = round[i];
          if (std::binary_search(listed.begin(), listed.end(), listing_of(entry.message_name)))
            why_kept[i] = KeptFile::listed_again;
          else
            why_kept[i] = delete_if(purge, releases, mailbox::message_file_path(entry.message_name),
                                    mailbox::doomed_message_path(entry.message_name),
                                    [&](const FileIdentity& now) { return same_state(now, entry.identity); });
        },
        [] { return pending_stop_signal() != 0; },
        [&](std::size_t finished) {
          for (; finished > 0; --finished) purge.counter.advance();
        });
    for (std::size_t i = 0; i < done; ++i) {
      if (why_kept[i])
        outcome.kept.push_back({std::move(round[i].message_name), *why_kept[i]});
      else
        ++outcome.deleted;
    }
    if (done < round.size()) {
      // Those under way when the signal came have finished, and each file
      // finished is deleted or kept: the rest are still where the journal
      // says.
      PurgeStopped stop;
      stop.signal = pending_stop_signal();
      stop.folder_title = purge.folder_title;
      stop.files_left = journal.noted() - taken + round.size() - done;
      throw stop;
    }
  }
  // The journal holds what this purge noted, no less.
  if (taken != journal.noted()) raise_failure(error::read_past_end, "");
  releases.finish();
  purge.counter.show();
  return outcome;
}

/// Every mail that a box file of the profile lists, as listing_of gives
/// them, sorted. A box file that cannot be read lists what it may: its
/// mails are never deleted then.
std::optional<std::vector<std::uint64_t>> listed_in_every_box_file(const Purge& purge) {
  std::vector<std::uint64_t> listed;
  try {
    const FolderTable table = build_folder_table(purge.files);
    for (const Folder& folder : table.folders()) {
      std::unique_ptr<File> box = purge.fs.open_for_reading(mailbox::box_file_path(folder.box_file_name));
      BoxLineReader lines(reading_of(*box));
      std::string scratch;
      while (const std::optional<BoxLine> line = lines.next()) append_listed(line->text(scratch), listed);
      // Each box file's part sorted at once: a profile's listing is never
      // more than its mails, once each.
      sort_unique(listed);
    }
  } catch (const Failure&) {
    return std::nullopt;
  }
  sort_unique(listed);
  return listed;
}

/// Finishes what a stopped purge of this box file began, as its journal
/// tells: its new box files not yet in place are removed, and once one may
/// be, the message files it was deleting go, each only while it is the file
/// noted and no box file of the profile lists it. The box file's lock is
/// held, so no other purge is at work on it.
void finish_journal(const Purge& purge) {
  const SjisString name = mailbox::purge_journal_path(purge.box_path);
  std::unique_ptr<File> file;
  std::optional<PurgeJournal> journal;
  try {
    file = purge.fs.open_for_reading(name);
    // Read through once before anything is done: a journal that is not
    // all this program's is never acted on.
    journal = read_journal(reading_of(*file), [](JournalEntry) {});
  } catch (const Failure& failure) {
    if (failure.number() == error::file_not_found) return;
    throw;
  }
  if (!journal) refuse_purge(name, PurgeRefusal::journal_unreadable);
  for (const SjisString& temporary : journal->temporaries) {
    try {
      purge.fs.remove(temporary);
    } catch (const Failure& failure) {
      if (failure.number() != error::file_not_found) throw;
    }
  }
  if (journal->ended && journal->files > 0) {
    const std::optional<std::vector<std::uint64_t>> listed = listed_in_every_box_file(purge);
    if (!listed) refuse_purge(purge.box_name, PurgeRefusal::box_file_rewritten);
    // The files are read again and dealt with a round at a time.
    std::vector<JournalEntry> round;
    bool stopped = false;
    BackgroundReleases releases(releases_at_once, releases_waiting);
    const auto delete_round = [&] {
      const std::size_t done = run_steps_at_once(
          round.size(), purge.fs.calls_at_once(),
          [&](std::size_t i) {
            const JournalEntry& entry = round[i];
            if (std::binary_search(listed->begin(), listed->end(), listing_of(entry.message_name))) return;
            const SjisString path = mailbox::message_file_path(entry.message_name);
            const SjisString doomed = mailbox::doomed_message_path(entry.message_name);
            // Moved aside when the purge stopped: the move changed nothing but
            // its change time.
            try {
              releases.hand_on(purge.fs.remove_if_same(doomed, entry.identity).rest);
            } catch (const Failure& failure) {
              if (failure.number() != error::file_not_found) throw;
            }
            delete_if(purge, releases, path, doomed,
                      [&](const FileIdentity& now) { return same_state(now, entry.identity); });
          },
          [] { return pending_stop_signal() != 0; }, [](std::size_t) {});
      stopped = done < round.size();
      round.clear();
    };
    read_journal(reading_of(*file), [&](JournalEntry entry) {
      if (stopped) return;
      round.push_back(std::move(entry));
      if (round.size() == files_a_round) delete_round();
    });
    if (!stopped && !round.empty()) delete_round();
    // The journal stays for the next purge, which finds the files done gone.
    if (stopped) throw StopRequested{pending_stop_signal()};
  }
  file->close();
  purge.fs.remove(name);
  purge.fs.sync_directory_of(name);
}

}  // namespace

std::optional<StoppedPurge> stopped_purge(LineFiles& files, const Folder& folder) {
  FileSystem& fs = files.file_system();
  const SjisString name = mailbox::purge_journal_path(fs.linked_file(mailbox::box_file_path(folder.box_file_name)));
  std::optional<PurgeJournal> journal;
  try {
    std::unique_ptr<File> file = fs.open_for_reading(name);
    journal = read_journal(reading_of(*file), [](JournalEntry) {});
  } catch (const Failure& failure) {
    if (failure.number() == error::file_not_found) return std::nullopt;
    journal.reset();
  }
  return StoppedPurge{name, journal.has_value()};
}

PurgeOutcome purge_folder(LineFiles& files, const Folder& folder, const ConvertedMails& converted, Progress& counter,
                          PurgePatience patience) {
  FileSystem& fs = files.file_system();
  const SjisString box_name = mailbox::box_file_path(folder.box_file_name);
  const Clock::time_point deadline = fs.now() + patience.longest;
  for (;;) {
    const Purge purge{files, fs, converted, counter, patience, box_name, folder.title, fs.linked_file(box_name),
                      deadline};
    try {
      MessageFileLooks looks;
      LockedBox box = take_box_file(purge);
      finish_journal(purge);
      PurgePlan plan = settled_plan(purge, looks, *box.file, {});
      if (!plan.removes_lines) return {};  // nothing of this pass is listed any more
      JournalFile journal(fs, mailbox::purge_journal_path(purge.box_path));
      std::optional<Installed> installed = replace_box_file(purge, journal, looks, std::move(box), std::move(plan));
      if (!installed) return {};
      // A file saved over a linked box file's link at the last moment: the
      // file replaced is not the box file any more, and the journal's files
      // are looked at again against every box file from the start.
      if (fs.linked_file(box_name) != purge.box_path) throw BoxFileMoved{};
      PurgeOutcome outcome = delete_message_files(purge, *installed, journal);
      // A late write to the old file, from a program that held it all along.
      carry_appends(purge, *installed, Waiting::no);
      journal.remove();
      return outcome;
    } catch (const BoxFileMoved&) {
      purge.pause_or_give_up(PurgeRefusal::box_file_rewritten);
    }
  }
}

}  // namespace mail2ren
