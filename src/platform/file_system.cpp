#include "platform/file_system.h"

#include "platform/stop_signals.h"
#include "text/failure.h"

namespace mail2ren {
namespace {

/// How long a second writer of a card file waits for the first to let go.
constexpr std::chrono::milliseconds writer_patience{2000};
constexpr std::chrono::milliseconds writer_step{10};

/// True when `file` holds its lock now, or no lock is to be had.
bool locked(File& file) { return file.try_lock() != LockTry::held_elsewhere; }

/// True while `name` still leads to `file`: a lock taken on a file that
/// another program has meanwhile renamed away is no lock of the name.
bool still_named(FileSystem& fs, const SjisString& name, File& file) {
  try {
    return fs.identity(name).same_file(file.identity());
  } catch (const Failure& failure) {
    if (failure.number() != error::file_not_found) throw;
    return false;
  }
}

}  // namespace

std::unique_ptr<File> FileSystem::open_for_appending(const SjisString& name) {
  const Clock::time_point give_up = now() + writer_patience;
  for (;;) {
    if (std::unique_ptr<File> file = open_appending(name)) {
      if (locked(*file) && still_named(*this, name, *file)) return file;
      file->close();
    }
    check_stop_signal();
    if (now() >= give_up) raise_failure(error::access_denied, another_writer_detail(name));
    sleep_until(now() + writer_step);
  }
}

std::unique_ptr<File> FileSystem::create_exclusively(const SjisString& name) {
  std::unique_ptr<File> file = create_new_file(name);
  // Made right now, so it is this program's; another may have opened it
  // for appending in the moment since, and is let finish.
  const Clock::time_point give_up = now() + writer_patience;
  for (;;) {
    LockTry lock;
    try {
      lock = file->try_lock();
    } catch (const Failure&) {
      // The empty file made a moment ago is not left in the way.
      file.reset();
      try {
        remove(name);
      } catch (const Failure&) {
      }
      throw;
    }
    if (lock != LockTry::held_elsewhere) return file;
    check_stop_signal();
    if (now() >= give_up) raise_failure(error::access_denied, another_writer_detail(name));
    sleep_until(now() + writer_step);
  }
}

}  // namespace mail2ren
