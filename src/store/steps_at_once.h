#pragma once
// Steps on many files taken a few at a time: a file system that waits on
// its disk for every deletion gets through a folder sooner when several of
// those waits overlap.

#include <atomic>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace mail2ren {

/// Runs step(i) once for each i from 0 up to `count`, the indexes taken in
/// their order, on up to `at_once` threads, the calling thread one of them;
/// with `at_once` 1 (or 0) on the calling thread alone, one step after the
/// other. Before an index is taken, stop() is asked on the thread that
/// would take it; once it says true, or once a step has thrown, no other
/// index is taken, and the steps under way finish. finished(n) is called
/// on the calling thread alone and tells that n more steps have finished,
/// as they do. Returns how many indexes were taken: exactly those below
/// that number, each of them finished. The exception of a step (the first
/// one caught when several throw) is thrown again once every other thread
/// has ended; no thread outlives the call.
template <class Step, class Stop, class Finished>
std::size_t run_steps_at_once(std::size_t count, unsigned at_once, const Step& step, const Stop& stop,
                              const Finished& finished) {
  if (at_once <= 1 || count <= 1) {
    for (std::size_t i = 0; i < count; ++i) {
      if (stop()) return i;
      step(i);
      finished(1);
    }
    return count;
  }
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  std::atomic<bool> ended{false};  // stopped or failed: nothing more is taken
  std::atomic<bool> failed{false};
  std::exception_ptr failure;  // written by the first to fail, read after the joins
  std::size_t told = 0;  // the calling thread's alone
  auto work = [&](bool calling_thread) noexcept {
    try {
      while (!ended.load()) {
        if (stop()) {
          ended.store(true);
          return;
        }
        const std::size_t i = next.fetch_add(1);
        if (i >= count) return;
        step(i);
        const std::size_t now = done.fetch_add(1) + 1;
        if (calling_thread) {
          finished(now - told);
          told = now;
        }
      }
    } catch (...) {
      if (!failed.exchange(true)) failure = std::current_exception();
      ended.store(true);
    }
  };
  std::vector<std::thread> helpers;
  try {
    helpers.reserve(at_once - 1);
    while (helpers.size() + 1 < at_once && helpers.size() + 1 < count) helpers.emplace_back(work, false);
  } catch (...) {
    // No more threads to be had: those running, and this one, do the work.
  }
  work(true);
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
  const std::size_t taken = next.load() < count ? next.load() : count;
  if (done.load() > told) finished(done.load() - told);
  return taken;
}

}  // namespace mail2ren
