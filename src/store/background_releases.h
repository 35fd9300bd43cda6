#pragma once
// Letting go of deleted files on threads of their own. Where the last close
// of a deleted file frees its space and waits for the disk (ext4 mounted
// with discard tells the disk of every freed block, and waits for it),
// those waits overlap there, and the deletions go on meanwhile instead of
// taking turns at the directory.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/file_system.h"

namespace mail2ren {

class BackgroundReleases {
 public:
  /// Up to `threads` let go at once, started with the first file handed
  /// on; at most `waiting` more wait for their turn, so that the files held
  /// open stay far below the process's limit.
  BackgroundReleases(unsigned threads, std::size_t waiting)
      : threads_wanted_(threads), most_waiting_(waiting > 0 ? waiting : 1) {}
  BackgroundReleases(const BackgroundReleases&) = delete;
  BackgroundReleases& operator=(const BackgroundReleases&) = delete;
  ~BackgroundReleases() { finish(); }

  /// Returns once every file handed on has been let go of; none may be
  /// handed on after.
  void finish();

  /// Lets go of `file` on one of the threads, soon; at once on the calling
  /// thread when no thread can be had. Waits while `waiting` files wait
  /// already. Any thread may call this.
  void hand_on(std::unique_ptr<RemovedFile> file);

 private:
  void release_until_ended();

  const unsigned threads_wanted_;
  const std::size_t most_waiting_;
  std::mutex mutex_;
  std::condition_variable work_;  ///< a file waits, or the end has come
  std::condition_variable room_;  ///< fewer than the most wait
  std::deque<std::unique_ptr<RemovedFile>> waiting_;
  bool ending_ = false;
  bool started_ = false;  ///< the threads were asked for
  std::vector<std::thread> threads_;
};

}  // namespace mail2ren
