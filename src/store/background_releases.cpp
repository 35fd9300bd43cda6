/*
 * Files handed on pass through a bounded queue under one mutex to threads that destroy them
 * outside the lock, so that slow releases overlap.
 */
#include "store/background_releases.h"

namespace mail2ren {

void BackgroundReleases::finish() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  // The destructor calls finish() again, and a thread cannot be joined twice.
  threads_.clear();
}

void BackgroundReleases::hand_on(std::unique_ptr<RemovedFile> file) {
  if (!file) return;
  std::unique_lock lock(mutex_);
  if (!started_) {
    started_ = true;
    try {
      threads_.reserve(threads_wanted_);
      while (threads_.size() < threads_wanted_) threads_.emplace_back([this] { release_until_ended(); });
    } catch (...) {
      // No more threads to be had: those running do the work.
    }
  }
  // With no thread to empty the queue, the wait for room below could last forever.
  if (threads_.empty()) {
    lock.unlock();
    file.reset();
    return;
  }
  room_.wait(lock, [&] { return waiting_.size() < most_waiting_; });
  waiting_.push_back(std::move(file));
  lock.unlock();
  work_.notify_one();
}

void BackgroundReleases::release_until_ended() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return ending_ || !waiting_.empty(); });
    // The end alone stops no thread: files still queued at finish() are let go first.
    if (waiting_.empty()) return;
    std::unique_ptr<RemovedFile> file = std::move(waiting_.front());
    waiting_.pop_front();
    lock.unlock();
    room_.notify_one();
    file.reset();
    lock.lock();
  }
}

}  // namespace mail2ren
