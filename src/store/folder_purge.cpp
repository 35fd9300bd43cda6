#include "store/folder_purge.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/stop_signals.h"
#include "store/mailbox.h"
#include "text/failure.h"

namespace mail2ren {
namespace {

constexpr int most_kept_lines = 100;
/// How many steps a reading that may be unfinished must stand unchanged.
constexpr int steps_to_settle = 5;
constexpr std::size_t longest_name = 255;
constexpr std::size_t no_mail_list = std::string::npos;

using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------
// The box file as bytes. The purge keeps every byte it does not remove, so
// it reads the file itself rather than its lines: a NUL, a lone CR or a lone
// LF stays where it was.

/// One line of a box file where it lies in the bytes.
struct RawLine {
  std::size_t begin;     ///< its first byte
  std::size_t text_end;  ///< where its text ends and its line end begins
  std::size_t end;       ///< just after its line end
};

/// The line that starts at `begin`, by the line-file rules: a CR (with the
/// LF after it) ends it, a lone LF is text, and so is a 26 unless it is the
/// file's last byte; the end of the file ends the last line.
RawLine line_at(std::string_view bytes, std::size_t begin) {
  const std::size_t limit = bytes.back() == 26 ? bytes.size() - 1 : bytes.size();
  const void* cr = begin < limit ? std::memchr(bytes.data() + begin, '\r', limit - begin) : nullptr;
  if (cr == nullptr) return {begin, std::max(begin, limit), bytes.size()};
  const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(cr) - bytes.data());
  const std::size_t end = at + 1 < bytes.size() && bytes[at + 1] == '\n' ? at + 2 : at + 1;
  return {begin, at, end};
}

/// The line's text as the line files deliver it: without its NUL bytes.
std::string_view text_of(std::string_view bytes, const RawLine& line, std::string& scratch) {
  std::string_view raw = bytes.substr(line.begin, line.text_end - line.begin);
  if (raw.find('\0') == std::string_view::npos) return raw;
  scratch.clear();
  for (char c : raw)
    if (c != '\0') scratch += c;
  return scratch;
}

/// True when nothing written later can still belong to the line: it ends
/// with CR LF, or with a CR that other bytes follow. A last line without
/// its line end may be an entry that a mail client is still appending.
bool ended_for_good(std::string_view bytes, const RawLine& line) {
  return line.text_end + 1 < bytes.size() && bytes[line.text_end] == '\r';
}

std::uint64_t digest(std::string_view text, std::uint64_t seed) {
  // The seed is taken as a step of its own: XORed into the start alone it
  // would cancel against the first byte, and a line "l" would list "m".
  std::uint64_t h = (14695981039346656037ull ^ seed) * 1099511628211ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  h ^= h >> 29;
  return h * 0xBF58476D1CE4E5B9ull;
}

/// What stands for one mail a line lists: its message name, or the text of
/// a part that is no entry. A line holding a lone LF lists what stands on
/// each side of it, as a mail client that splits lines there would see it.
template <class Each>
void for_each_listed(std::string_view text, Each each) {
  for (;;) {
    const std::size_t lf = text.find('\n');
    const std::string_view part = text.substr(0, lf);
    const std::size_t equals = part.find('=');
    each(equals == std::string_view::npos ? digest(part, 1) : digest(part.substr(0, equals), 0));
    if (lf == std::string_view::npos) return;
    text.remove_prefix(lf + 1);
  }
}

std::uint64_t listed_digest(std::string_view message_name) { return digest(message_name, 0); }

void sort_unique(std::vector<std::uint64_t>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

/// A reading of the box file.
struct BoxReading {
  std::string bytes;
  std::size_t mail_list = no_mail_list;  ///< just after the "[Mails]" line
  std::vector<RawLine> entries;          ///< the lines after it
};

std::string read_all(File& file) {
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(file.size()) + 1);
  std::size_t length = 0;
  for (;;) {
    if (length == bytes.size()) bytes.resize(bytes.size() * 2);
    const std::size_t got = file.read_at(length, bytes.data() + length, bytes.size() - length);
    if (got == 0) break;
    length += got;
  }
  bytes.resize(length);
  return bytes;
}

BoxReading parse_box(std::string file_bytes, const SjisString& name) {
  BoxReading box;
  box.bytes = std::move(file_bytes);
  std::string_view bytes = box.bytes;
  std::string scratch;
  int n = 0;
  std::size_t p = 0;
  while (p < bytes.size()) {
    const RawLine line = line_at(bytes, p);
    p = line.end;
    // The lines up to "[Mails]" are a hundred at most; the 101st ends the
    // purge before anything changes.
    if (++n > most_kept_lines) raise_failure(error::out_of_range, name);
    if (text_of(bytes, line, scratch) == mailbox::mail_list_line) {
      box.mail_list = p;
      break;
    }
  }
  if (box.mail_list == no_mail_list) return box;
  while (p < bytes.size()) {
    box.entries.push_back(line_at(bytes, p));
    p = box.entries.back().end;
  }
  return box;
}

/// Every mail the bytes list, as for_each_listed gives them, sorted.
std::vector<std::uint64_t> listed_in(std::string_view bytes) {
  if (bytes.empty()) return {};
  std::vector<std::uint64_t> listed;
  std::string scratch;
  for (std::size_t p = 0; p < bytes.size();) {
    const RawLine line = line_at(bytes, p);
    for_each_listed(text_of(bytes, line, scratch), [&](std::uint64_t d) { listed.push_back(d); });
    p = line.end;
  }
  sort_unique(listed);
  return listed;
}

// ---------------------------------------------------------------------------
// The purge.

/// What is known of a converted mail's message file.
enum class MessageFile : std::uint8_t { not_looked_at, unchanged, changed, missing };

/// The new box file worked out from one reading.
struct Plan {
  BoxReading reading;
  std::string content;                     ///< the reading minus the lines removed
  bool removes_lines = false;
  /// The reading may have been taken while another program was writing the
  /// file: it does not list every converted mail, or its last line has no
  /// line end yet.
  bool may_be_unfinished = false;
  std::vector<std::uint64_t> kept;         ///< what the kept entry lines list
  std::vector<std::uint64_t> listed;       ///< what every entry line lists
  std::vector<SjisString> to_delete;       ///< names of removed lines whose files are the converted ones
};

/// A box file's replacement while it is written: removed again on every way
/// out until it has taken the box file's place.
class Replacement {
 public:
  Replacement(FileSystem& fs, SjisString name) : fs_(fs), name_(std::move(name)), file_(fs.create_replacement(name_)) {}
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  ~Replacement() {
    if (installed_) return;
    try {
      file_->close();
    } catch (const Failure&) {
    }
    try {
      fs_.remove(name_);
    } catch (const Failure&) {
      // Left for the next purge of the folder, which knows its name.
    }
  }

  File& file() { return *file_; }
  const SjisString& name() const { return name_; }
  /// The bytes written to it, which is what it holds unless others append.
  const std::string& written() const { return written_; }
  void write(std::string_view bytes) {
    if (bytes.empty()) return;
    file_->write_all(bytes);
    written_.append(bytes);
  }
  void installed() { installed_ = true; }
  std::unique_ptr<File> take_file() { return std::move(file_); }

 private:
  FileSystem& fs_;
  SjisString name_;
  std::unique_ptr<File> file_;
  std::string written_;
  bool installed_ = false;
};

class FolderPurge {
 public:
  FolderPurge(LineFiles& files, const Folder& folder, const ConvertedMails& converted, InPlaceCounter& counter,
              PurgePatience patience)
      : files_(files),
        fs_(files.file_system()),
        converted_(converted),
        counter_(counter),
        patience_(patience),
        box_name_(mailbox::box_file_path(folder.box_file_name)),
        states_(converted.size()) {}

  void run() {
    // A box file that is a symbolic link: the file it leads to is rewritten,
    // beside itself, and the link stays as it is.
    box_path_ = fs_.linked_file(box_name_);
    deadline_ = Clock::now() + patience_.longest;
    take_box_file();
    Plan plan = usable_plan(nullptr);
    if (!plan.removes_lines) return;  // nothing of this pass is listed any more
    box_known_ = plan.reading.bytes;
    std::optional<std::string> listing = replace_box_file(std::move(plan));
    if (!listing) return;
    delete_message_files(*listing);
    // A late write to the old file, from a program that held it all along.
    carry_appends(*listing, false);
  }

 private:
  /// Waits one step, or gives up with `why` once the patience is spent.
  void pause_or_give_up(Refusal why) {
    check_stop_signal();
    if (Clock::now() >= deadline_) raise_failure(error::access_denied, refusal_detail(box_name_, why));
    std::this_thread::sleep_for(patience_.step);
    check_stop_signal();
  }

  /// Opens the box file and takes its lock, waiting while another copy of
  /// the program holds it. A lock taken on a file that has meanwhile been
  /// replaced (by that other copy) is no lock of the box file.
  void open_box_locked() {
    for (;;) {
      std::unique_ptr<File> file = fs_.open_for_reading(box_path_);
      if (file->try_lock() && fs_.identity(box_path_).same_file(file->identity())) {
        box_ = std::move(file);
        return;
      }
      file->close();
      pause_or_give_up(Refusal::purged_elsewhere);
    }
  }

  /// The box file, locked, as the file to be replaced. A second name would
  /// go on naming the old file, with the mails whose files are deleted. A
  /// replacement that a stopped purge of this very file left is removed:
  /// with the lock held, no other purge can be writing it.
  void take_box_file() {
    open_box_locked();
    replaced_ = box_->identity();
    if (replaced_.links > 1)
      raise_failure(error::access_denied, refusal_detail(box_name_, Refusal::more_than_one_link));
    const SjisString stale = mailbox::replacement_box_path(box_path_, replaced_.file);
    if (fs_.exists(stale)) fs_.remove(stale);
  }

  /// What the converted mail's message file is now, looked at once a name
  /// (a place may stand for another name as well, whose file is its own).
  MessageFile message_file(std::size_t place, const SjisString& name) {
    KnownFile& known = states_[place];
    const std::uint64_t digest = listed_digest(name);
    if (known.state != MessageFile::not_looked_at && known.name == digest) return known.state;
    MessageFile state;
    try {
      state = converted_.unchanged(name, fs_.identity(mailbox::message_file_path(name))) ? MessageFile::unchanged
                                                                                          : MessageFile::changed;
    } catch (const Failure& failure) {
      if (failure.number() != error::file_not_found) throw;
      state = MessageFile::missing;
    }
    if (known.state == MessageFile::not_looked_at) known = {digest, state};
    return state;
  }

  /// The new box file for one reading: every line of a converted mail goes
  /// unless its message file is no longer the one converted, unless more
  /// than that one entry may stand in it (a lone LF), and unless it may still
  /// be growing (the last line, without its line end).
  Plan plan_for(BoxReading reading) {
    Plan plan;
    plan.reading = std::move(reading);
    const std::string_view bytes = plan.reading.bytes;
    if (plan.reading.mail_list == no_mail_list) return plan;
    plan.content.reserve(bytes.size());
    plan.content.append(bytes.substr(0, plan.reading.mail_list));
    std::string scratch;
    std::vector<bool> seen(converted_.size(), false);
    std::size_t converted_seen = 0;
    for (const RawLine& line : plan.reading.entries) {
      const std::string_view text = text_of(bytes, line, scratch);
      bool remove = false;
      const bool ended = ended_for_good(bytes, line);
      if (!ended) plan.may_be_unfinished = true;
      // A line that is not an entry the conversion can have taken is kept.
      std::optional<mailbox::MailEntry> entry;
      if (mailbox::EntryReading reading = mailbox::read_mail_entry(text); reading.error == 0)
        entry = std::move(reading.entry);
      const std::optional<std::size_t> place = entry ? converted_.place_of(entry->name) : std::nullopt;
      if (place && !seen[*place]) {
        seen[*place] = true;
        ++converted_seen;
      }
      if (place && ended && text.find('\n') == std::string_view::npos) {
        const MessageFile state = message_file(*place, entry->name);
        remove = state != MessageFile::changed;
        if (state == MessageFile::unchanged) plan.to_delete.push_back(entry->name);
      }
      for_each_listed(text, [&](std::uint64_t d) {
        plan.listed.push_back(d);
        if (!remove) plan.kept.push_back(d);
      });
      if (remove)
        plan.removes_lines = true;
      else
        plan.content.append(bytes.substr(line.begin, line.end - line.begin));
    }
    if (converted_seen < converted_.distinct_names()) plan.may_be_unfinished = true;
    sort_unique(plan.listed);
    sort_unique(plan.kept);
    return plan;
  }

  /// A plan from a reading that may be trusted: it has the lines up to
  /// "[Mails]", and lists every mail that the earlier reading kept. A
  /// reading that lacks them was taken while another program rewrote the
  /// file; it is read again until the patience is spent. A reading that may
  /// be unfinished is trusted once it has stood unchanged for a while (a
  /// mail the user deleted meanwhile, a box file that ends without a line
  /// end).
  Plan usable_plan(const Plan* earlier, std::optional<std::string> first_bytes = std::nullopt) {
    std::optional<std::string> unfinished;
    Clock::time_point unfinished_since;
    for (;;) {
      std::string bytes = first_bytes ? std::move(*first_bytes) : read_all(*box_);
      first_bytes.reset();
      Plan plan = plan_for(parse_box(std::move(bytes), box_name_));
      if (plan.reading.mail_list != no_mail_list &&
          (earlier == nullptr || std::includes(plan.listed.begin(), plan.listed.end(), earlier->kept.begin(),
                                               earlier->kept.end()))) {
        if (!plan.may_be_unfinished) return plan;
        if (unfinished && *unfinished == plan.reading.bytes) {
          if (Clock::now() - unfinished_since >= steps_to_settle * patience_.step) return plan;
        } else {
          unfinished = plan.reading.bytes;
          unfinished_since = Clock::now();
        }
      }
      pause_or_give_up(Refusal::box_file_rewritten);
    }
  }

  std::unique_ptr<Replacement> write_replacement(const Plan& plan, const FileIdentity& replaced) {
    SjisString name = mailbox::replacement_box_path(box_path_, replaced.file);
    if (name.size() > longest_name) raise_failure(error::bad_file_name, name);
    auto replacement = std::make_unique<Replacement>(fs_, std::move(name));
    // The lock goes with the new file into the box file's place, so that no
    // other purge starts on it while this one goes on.
    if (!replacement->file().try_lock())
      raise_failure(error::access_denied, refusal_detail(box_name_, Refusal::purged_elsewhere));
    try {
      replacement->file().take_owner_and_mode(replaced);
    } catch (const Failure& failure) {
      if (failure.number() != error::access_denied) throw;
      raise_failure(error::access_denied, refusal_detail(box_name_, Refusal::owner_not_kept));
    }
    replacement->write(plan.content);
    replacement->file().sync();
    return replacement;
  }

  /// Puts the plan's box file in place of the box file and returns what the
  /// new box file holds as far as this purge knows; nothing when the box
  /// file no longer lists a mail to remove. Right before the replacement the
  /// box file is read a last time (on Windows with writes denied from then
  /// on): what was appended since the plan's reading goes into the new file
  /// too; any other change makes a new plan from the file as it stands.
  std::optional<std::string> replace_box_file(Plan plan) {
    std::unique_ptr<Replacement> replacement = write_replacement(plan, replaced_);
    for (int catching_up = 0;;) {
      if (!fs_.identity(box_path_).same_file(box_->identity())) {
        // Another program has put a new file in the box file's place: that
        // one is the box file now.
        replacement.reset();
        box_.reset();
        pause_or_give_up(Refusal::box_file_rewritten);
        take_box_file();
        plan = usable_plan(&plan);
      } else if (!box_->deny_writes()) {
        // Held open for writing by another program (Windows).
        pause_or_give_up(Refusal::box_file_rewritten);
        continue;
      } else {
        std::string now = read_all(*box_);
        if (now == box_known_) {
          fs_.replace(replacement->file(), replacement->name(), *box_, box_path_);
          replacement->installed();
          return after_replacement(*replacement, std::move(plan));
        }
        Plan next = plan_for(parse_box(now, box_name_));
        if (now.starts_with(box_known_) && !next.may_be_unfinished &&
            next.content.starts_with(replacement->written())) {
          // Appended to since it was read: the new lines go into the new
          // file too (less those of converted mails). A file that keeps
          // growing is caught up with a few times, so that its last reading
          // comes right before the replacement; whatever comes later is
          // carried over afterwards.
          replacement->write(std::string_view(next.content).substr(replacement->written().size()));
          replacement->file().sync();
          box_known_ = std::move(now);
          plan = std::move(next);
          if (++catching_up < 3) continue;
          fs_.replace(replacement->file(), replacement->name(), *box_, box_path_);
          replacement->installed();
          return after_replacement(*replacement, std::move(plan));
        }
        // Rewritten since it was read, perhaps still being written, or
        // appended to with lines of converted mails: a new plan from what it
        // holds now.
        replacement.reset();
        plan = usable_plan(&plan, std::move(now));
      }
      box_known_ = plan.reading.bytes;
      if (!plan.removes_lines) return std::nullopt;
      replacement = write_replacement(plan, replaced_);
      catching_up = 0;
    }
  }

  /// The new box file is in place. A program that opened the old one before
  /// may still append to it: that is carried into the new one. Returns
  /// what the new box file holds as far as this purge knows.
  std::string after_replacement(Replacement& installed, Plan plan) {
    to_delete_ = std::move(plan.to_delete);
    mail_list_ = plan.reading.mail_list;
    old_box_ = std::move(box_);
    box_ = installed.take_file();
    std::string listing = installed.written();
    carry_appends(listing, true);
    return listing;
  }

  /// Copies to the new box file what reached the old one after it was last
  /// read. With `wait`, until no other program holds the old file open (or
  /// the patience is spent): after that nothing more can reach it.
  void carry_appends(std::string& listing, bool wait) {
    if (!old_box_) return;
    const Clock::time_point give_up = Clock::now() + patience_.longest;
    for (bool last = false;;) {
      // Only a file that has grown can hold more to carry over; one changed
      // otherwise was rewritten by a program that held it, which the new
      // box file knows nothing of.
      const std::string now = old_box_->size() > box_known_.size() ? read_all(*old_box_) : std::string();
      if (now.size() > box_known_.size() && now.starts_with(box_known_)) {
        const std::string_view appended = std::string_view(now).substr(box_known_.size());
        box_->write_all(appended);
        box_->sync();
        listing.append(appended);
        box_known_ = now;
      }
      if (!wait || last) return;
      switch (old_box_->open_elsewhere()) {
        case OpenElsewhere::no:
          // A write that ended just before the look has not been copied yet.
          last = true;
          break;
        case OpenElsewhere::unknown:
          // No way to tell: a moment for a write under way, then once more.
          std::this_thread::sleep_for(patience_.step);
          last = true;
          break;
        case OpenElsewhere::yes:
          check_stop_signal();
          if (Clock::now() >= give_up) return;
          std::this_thread::sleep_for(patience_.step);
          break;
      }
    }
  }

  /// Deletes the message files of the removed lines that the new box file
  /// does not list after all, each only while it is still the very file
  /// that was converted.
  void delete_message_files(const std::string& listing) {
    const std::vector<std::uint64_t> listed = listed_in(std::string_view(listing).substr(mail_list_));
    std::sort(to_delete_.begin(), to_delete_.end());
    to_delete_.erase(std::unique(to_delete_.begin(), to_delete_.end()), to_delete_.end());
    for (const SjisString& name : to_delete_) {
      check_stop_signal();
      counter_.advance();
      if (std::binary_search(listed.begin(), listed.end(), listed_digest(name))) continue;
      const SjisString path = mailbox::message_file_path(name);
      try {
        // Looked at again right before it goes: changed since, it stays.
        if (!converted_.unchanged(name, fs_.identity(path))) continue;
        files_.delete_file(path);
      } catch (const Failure& failure) {
        // Already gone (AL-Mail removed it, or the entry was listed twice).
        if (failure.number() != error::file_not_found) throw;
      }
    }
    counter_.show();
  }

  LineFiles& files_;
  FileSystem& fs_;
  const ConvertedMails& converted_;
  InPlaceCounter& counter_;
  const PurgePatience patience_;
  const SjisString box_name_;  ///< as the mailbox names it, for the user
  SjisString box_path_;        ///< the file it leads to
  Clock::time_point deadline_;
  std::unique_ptr<File> box_;      ///< the box file, locked
  FileIdentity replaced_;          ///< what it was when it was opened
  std::unique_ptr<File> old_box_;  ///< the box file it replaced
  std::string box_known_;          ///< what the old box file held when last read
  std::size_t mail_list_ = 0;      ///< where the new box file's mail list starts
  struct KnownFile {
    std::uint64_t name = 0;
    MessageFile state = MessageFile::not_looked_at;
  };
  std::vector<KnownFile> states_;  ///< by place
  std::vector<SjisString> to_delete_;
};

}  // namespace

void purge_folder(LineFiles& files, const Folder& folder, const ConvertedMails& converted, InPlaceCounter& counter,
                  PurgePatience patience) {
  FolderPurge(files, folder, converted, counter, patience).run();
}

}  // namespace mail2ren
