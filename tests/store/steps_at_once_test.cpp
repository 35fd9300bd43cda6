#include "store/steps_at_once.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/failures.h"
#include "text/failure.h"

namespace mail2ren {
namespace {

/// What the steps of one run did, index by index.
struct Record {
  explicit Record(std::size_t count) : began(count), ended(count) {}
  std::vector<std::atomic<int>> began;
  std::vector<std::atomic<int>> ended;
  std::atomic<int> running{0};
  std::atomic<int> most_running{0};

  void begin(std::size_t i) {
    began[i].fetch_add(1);
    const int now = running.fetch_add(1) + 1;
    for (int most = most_running.load(); now > most && !most_running.compare_exchange_weak(most, now);) {
    }
  }
  void end(std::size_t i) {
    running.fetch_sub(1);
    ended[i].fetch_add(1);
  }
};

struct Thrown {
  std::size_t at;
};

TEST(StepsAtOnce, EveryIndexRunsExactlyOnceAndEachResultLandsInItsOwnSlot) {
  struct Case {
    std::size_t count;
    unsigned at_once;
  };
  const Case cases[] = {{0, 4}, {1, 4}, {2, 8}, {7, 0}, {7, 1}, {1000, 2}, {1000, 4}, {5000, 16}};
  for (const Case& c : cases) {
    const std::string context = std::to_string(c.count) + " at " + std::to_string(c.at_once);
    Record record(c.count);
    std::vector<std::size_t> slots(c.count, 0);
    std::size_t told = 0;
    bool told_elsewhere = false;
    const std::thread::id caller = std::this_thread::get_id();
    const std::size_t taken = run_steps_at_once(
        c.count, c.at_once,
        [&](std::size_t i) {
          record.begin(i);
          slots[i] = i * 3 + 1;
          record.end(i);
        },
        [] { return false; },
        [&](std::size_t n) {
          told += n;
          if (std::this_thread::get_id() != caller) told_elsewhere = true;
        });
    EXPECT_EQ(taken, c.count) << context;
    EXPECT_EQ(told, c.count) << context;
    EXPECT_FALSE(told_elsewhere) << context;
    EXPECT_LE(record.most_running.load(), std::max(1, static_cast<int>(c.at_once))) << context;
    for (std::size_t i = 0; i < c.count; ++i) {
      EXPECT_EQ(record.began[i].load(), 1) << context << ": " << i;
      EXPECT_EQ(slots[i], i * 3 + 1) << context << ": " << i;
    }
  }
}

TEST(StepsAtOnce, AsManyStepsAsAskedAreUnderWayTogether) {
  // The first four steps each wait until all four are under way: they can
  // only get there on four threads. The wait is bounded only so that a
  // failure ends the test instead of hanging it.
  constexpr unsigned at_once = 4;
  std::mutex guard;
  std::condition_variable all_there;
  unsigned there = 0;
  bool met = true;
  Record record(64);
  run_steps_at_once(
      64, at_once,
      [&](std::size_t i) {
        record.begin(i);
        if (i < at_once) {
          std::unique_lock<std::mutex> hold(guard);
          ++there;
          all_there.notify_all();
          if (!all_there.wait_for(hold, std::chrono::minutes(1), [&] { return there == at_once; })) met = false;
        }
        record.end(i);
      },
      [] { return false; }, [](std::size_t) {});
  EXPECT_TRUE(met);
  EXPECT_EQ(record.most_running.load(), static_cast<int>(at_once));
}

TEST(StepsAtOnce, AStopBeginsNothingMoreAndTheStepsUnderWayFinish) {
  // The stop comes once `after` steps have ended; the number returned
  // splits the indexes into those begun and ended and those never begun.
  struct Case {
    std::size_t count;
    unsigned at_once;
    std::size_t after;
  };
  const Case cases[] = {{10, 1, 0}, {10, 1, 4}, {10, 4, 0}, {2000, 4, 300}, {2000, 8, 1999}, {2000, 3, 2000}};
  for (const Case& c : cases) {
    const std::string context = std::to_string(c.count) + " at " + std::to_string(c.at_once) + " stop after " +
                                std::to_string(c.after);
    Record record(c.count);
    std::atomic<std::size_t> ended{0};
    std::size_t told = 0;
    const std::size_t taken = run_steps_at_once(
        c.count, c.at_once,
        [&](std::size_t i) {
          record.begin(i);
          std::this_thread::yield();  // others begin theirs meanwhile
          record.end(i);
          ended.fetch_add(1);
        },
        [&] { return ended.load() >= c.after; }, [&](std::size_t n) { told += n; });
    EXPECT_GE(taken, c.after) << context;
    if (c.at_once <= 1) {
      EXPECT_EQ(taken, c.after) << context;
    }
    EXPECT_EQ(told, taken) << context;
    EXPECT_EQ(record.running.load(), 0) << context;
    for (std::size_t i = 0; i < c.count; ++i) {
      EXPECT_EQ(record.began[i].load(), i < taken ? 1 : 0) << context << ": " << i;
      EXPECT_EQ(record.ended[i].load(), i < taken ? 1 : 0) << context << ": " << i;
    }
  }
}

TEST(StepsAtOnce, AFailureStopsTheOthersAndIsThrownOnceAllHaveEnded) {
  // A numbered failure, or any other exception, from one step or from
  // several: the first caught comes out as thrown, no step is left running,
  // and with one thread nothing after the failing step begins.
  for (const unsigned at_once : {1u, 2u, 4u, 8u}) {
    for (const bool numbered : {true, false}) {
      for (const std::vector<std::size_t>& failing : {std::vector<std::size_t>{5}, std::vector<std::size_t>{5, 6, 9}}) {
        const std::string context = "at " + std::to_string(at_once) + (numbered ? " numbered" : " other") + " " +
                                    std::to_string(failing.size()) + " failing";
        constexpr std::size_t count = 3000;
        Record record(count);
        std::size_t caught_at = count;
        int number = 0;
        try {
          run_steps_at_once(
              count, at_once,
              [&](std::size_t i) {
                record.begin(i);
                const bool fails = std::find(failing.begin(), failing.end(), i) != failing.end();
                record.end(i);
                if (!fails) return;
                if (numbered) raise_failure(error::device_failure, std::to_string(i));
                throw Thrown{i};
              },
              [] { return false; }, [](std::size_t) {});
          ADD_FAILURE() << context << ": nothing thrown";
        } catch (const Failure& failure) {
          number = failure.number();
          caught_at = std::stoul(failure.detail());
        } catch (const Thrown& thrown) {
          caught_at = thrown.at;
        }
        if (numbered) {
          EXPECT_EQ(number, error::device_failure) << context;
        }
        EXPECT_NE(std::find(failing.begin(), failing.end(), caught_at), failing.end()) << context << ": " << caught_at;
        EXPECT_EQ(record.running.load(), 0) << context;
        std::size_t begun = 0;
        for (std::size_t i = 0; i < count; ++i) {
          EXPECT_EQ(record.began[i].load(), record.ended[i].load()) << context << ": " << i;
          EXPECT_LE(record.began[i].load(), 1) << context << ": " << i;
          begun += record.began[i].load();
        }
        if (at_once == 1) {
          EXPECT_EQ(begun, 6u) << context;
        }
      }
    }
  }
}

TEST(StepsAtOnce, AFailureToldByTheCallingThreadsCountEndsTheRunTheSameWay) {
  constexpr std::size_t count = 500;
  Record record(count);
  std::size_t told = 0;
  EXPECT_EQ(testing::error_of([&] {
              run_steps_at_once(
                  count, 4,
                  [&](std::size_t i) {
                    record.begin(i);
                    record.end(i);
                  },
                  [] { return false; },
                  [&](std::size_t n) {
                    told += n;
                    if (told >= 10) raise_failure(error::disk_full, "console");
                  });
            }),
            error::disk_full);
  EXPECT_EQ(record.running.load(), 0);
  for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(record.began[i].load(), record.ended[i].load()) << i;
}

}  // namespace
}  // namespace mail2ren
