#include "store/background_releases.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace mail2ren {
namespace {

/// A removed file whose letting go is counted, and may be held up.
class CountedFile final : public RemovedFile {
 public:
  CountedFile(std::atomic<int>& held, std::shared_future<void> gate = {}) : held_(held), gate_(std::move(gate)) {
    ++held_;
  }
  ~CountedFile() override {
    if (gate_.valid()) gate_.wait();
    --held_;
  }

 private:
  std::atomic<int>& held_;
  std::shared_future<void> gate_;
};

TEST(BackgroundReleases, EveryFileHandedOnFromAnyThreadIsLetGoOfByTheEnd) {
  for (unsigned threads : {0u, 1u, 32u}) {
    std::atomic<int> held{0};
    BackgroundReleases releases(threads, 8);
    std::vector<std::thread> handing;
    for (int t = 0; t < 4; ++t)
      handing.emplace_back([&] {
        for (int i = 0; i < 500; ++i) releases.hand_on(std::make_unique<CountedFile>(held));
        releases.hand_on(nullptr);  // a removal that left nothing to let go of
      });
    for (std::thread& t : handing) t.join();
    releases.finish();
    EXPECT_EQ(held.load(), 0) << threads;
  }
}

TEST(BackgroundReleases, NoMoreThanTheMostWaitAndWithoutThreadsAFileGoesAtOnce) {
  std::atomic<int> held{0};
  {
    BackgroundReleases inline_releases(0, 8);
    inline_releases.hand_on(std::make_unique<CountedFile>(held));
    EXPECT_EQ(held.load(), 0);
  }

  // One thread, held up in its first file; two more may wait; the fourth
  // is not taken until the first goes.
  std::promise<void> open;
  const std::shared_future<void> gate = open.get_future().share();
  BackgroundReleases releases(1, 2);
  for (int i = 0; i < 3; ++i) releases.hand_on(std::make_unique<CountedFile>(held, gate));
  std::atomic<bool> fourth_taken{false};
  std::thread fourth([&] {
    releases.hand_on(std::make_unique<CountedFile>(held));
    fourth_taken = true;
  });
  // Whatever the machine's pace, the fourth cannot be taken before the gate
  // opens; the pause only gives a wrong implementation the time to show.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(fourth_taken.load());
  open.set_value();
  fourth.join();
  releases.finish();
  EXPECT_EQ(held.load(), 0);
}

}  // namespace
}  // namespace mail2ren
