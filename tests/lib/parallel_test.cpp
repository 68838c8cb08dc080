#include "lib/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <pthread.h>
#endif

namespace {

TEST(ParallelFor, RunsEachItemOnceAtEveryThreadCount) {
  for (unsigned threads : {0u, 1u, 4u, 16u})
    for (std::size_t count : {0u, 1u, 3u, 1000u}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(count) + " items");
      std::vector<std::atomic<int>> runs(count);
      parallelFor(count, threads, [&](std::size_t i) { runs[i]++; });
      for (std::size_t i = 0; i < count; i++) EXPECT_EQ(runs[i].load(), 1) << "item " << i;
    }
}

TEST(ParallelFor, InlineRunsInOrderOnTheCallersThread) {
  for (unsigned threads : {0u, 1u}) {
    std::vector<std::size_t> order;
    const std::thread::id caller = std::this_thread::get_id();
    parallelFor(5, threads, [&](std::size_t i) {
      EXPECT_EQ(std::this_thread::get_id(), caller);
      order.push_back(i);
    });
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
  }
}

// A failure on any thread reaches the caller once every thread has ended,
// and no item is begun after it.
TEST(ParallelFor, AFailureIsThrownAgainAfterTheJoin) {
  for (unsigned threads : {0u, 4u}) {
    SCOPED_TRACE(threads);
    std::atomic<int> running{0}, begunAfter{0};
    std::atomic<bool> thrown{false};
    try {
      parallelFor(400, threads, [&](std::size_t i) {
        running++;
        if (thrown) begunAfter++;
        if (i == 50) {
          thrown = true;
          running--;
          throw std::length_error("item 50");
        }
        // Long beside the throw: each other thread begins one item at
        // most while the failure is on its way. Timed by the clock, not
        // slept: where sleeps are coarse or end early (Wine), a sleep
        // may last nothing.
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
        while (std::chrono::steady_clock::now() < end) {
        }
        running--;
      });
      ADD_FAILURE() << "nothing thrown";
    } catch (const std::length_error &e) {
      EXPECT_STREQ(e.what(), "item 50");
    }
    EXPECT_EQ(running.load(), 0) << "every thread ended before the throw";
    // Each other thread may have begun one item while the failure happened.
    EXPECT_LE(begunAfter.load(), static_cast<int>(threads));
  }
}

// The threads kept between loops serve one loop at a time: a loop begun
// from an item, or from another thread while one runs, still runs every
// item once and returns.
TEST(ParallelFor, LoopsInsideLoopsAndSideBySideAllFinish) {
  std::vector<std::atomic<int>> runs(64 * 64);
  parallelFor(64, 4, [&](std::size_t outer) {
    parallelFor(64, 4, [&](std::size_t inner) { runs[outer * 64 + inner]++; });
  });
  std::vector<std::atomic<int>> beside(2 * 1000);
  std::thread other([&] {
    for (int round = 0; round < 20; round++) parallelFor(1000, 4, [&](std::size_t i) { beside[i]++; });
  });
  for (int round = 0; round < 20; round++) parallelFor(1000, 4, [&](std::size_t i) { beside[1000 + i]++; });
  other.join();
  for (std::size_t i = 0; i < runs.size(); i++) ASSERT_EQ(runs[i].load(), 1) << "item " << i;
  for (std::size_t i = 0; i < beside.size(); i++) ASSERT_EQ(beside[i].load(), 20) << "item " << i;
}

#if defined(__GLIBC__)
// Makes every new thread ask for a stack larger than the address space,
// so that no thread can be started while it lives.
class NoThreadCanStart {
 public:
  NoThreadCanStart() {
    pthread_getattr_default_np(&saved_);
    pthread_attr_t huge;
    pthread_attr_init(&huge);
    pthread_attr_setstacksize(&huge, std::size_t{1} << (sizeof(void *) * 8 - 2));
    pthread_setattr_default_np(&huge);
    pthread_attr_destroy(&huge);
  }
  ~NoThreadCanStart() {
    pthread_setattr_default_np(&saved_);
    pthread_attr_destroy(&saved_);
  }
  NoThreadCanStart(const NoThreadCanStart &) = delete;
  NoThreadCanStart &operator=(const NoThreadCanStart &) = delete;

  // Whether a thread really cannot start (a sanitizer's own thread start
  // may not use the default).
  static bool holds() {
    try {
      std::thread([] {}).join();
      return false;
    } catch (const std::system_error &) {
      return true;
    }
  }

 private:
  pthread_attr_t saved_;
};

// Threads that cannot be started leave their items to the caller: every
// item still runs once, and a failure still reaches the caller.
TEST(ParallelFor, ThreadsThatCannotStartLeaveTheWorkToTheCaller) {
  NoThreadCanStart noThreads;
  if (!NoThreadCanStart::holds()) GTEST_SKIP() << "threads start whatever their default stack";
  // In a process of its own: there the loops before have kept no threads
  // that could take the items.
#ifdef GTEST_FLAG_SET
  GTEST_FLAG_SET(death_test_style, "threadsafe");
#else
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
#endif
  auto loops = [] {
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<int> runs(200, 0);
    bool onCaller = true;
    parallelFor(runs.size(), 8, [&](std::size_t i) {
      onCaller = onCaller && std::this_thread::get_id() == caller;
      runs[i]++;
    });
    if (!onCaller) return 1;
    if (runs != std::vector<int>(200, 1)) return 2;
    try {
      parallelFor(10, 8, [](std::size_t i) {
        if (i == 3) throw std::length_error("item 3");
      });
    } catch (const std::length_error &) {
      return 0;
    }
    return 3;
  };
  EXPECT_EXIT(std::exit(loops()), ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
