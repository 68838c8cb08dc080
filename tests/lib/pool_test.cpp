#include "lib/pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

using Pool = FixedPool<24>;

// Takes count slots, each filled with its own mark.
std::vector<void *> takeMarked(std::size_t count, std::uint8_t mark) {
  std::vector<void *> slots;
  for (std::size_t i = 0; i < count; i++) {
    slots.push_back(Pool::take());
    std::memset(slots.back(), mark, 24);
  }
  return slots;
}

bool allMarked(const std::vector<void *> &slots, std::uint8_t mark) {
  for (void *slot : slots)
    for (std::size_t i = 0; i < 24; i++)
      if (static_cast<const std::uint8_t *>(slot)[i] != mark) return false;
  return true;
}

// Threads carving at once, across several blocks, and slots given back by
// another thread than the one that took them: no slot is handed out twice
// while it is held, and each keeps what its holder wrote.
TEST(FixedPool, ThreadsNeverShareAHeldSlot) {
  constexpr std::size_t kEach = 20000;  // more than a block
  std::vector<void *> first, second;
  std::thread a([&] { first = takeMarked(kEach, 0xA1); });
  std::thread b([&] { second = takeMarked(kEach, 0xB2); });
  a.join();
  b.join();
  EXPECT_TRUE(allMarked(first, 0xA1));
  EXPECT_TRUE(allMarked(second, 0xB2));

  std::thread giver([&] {
    for (void *slot : first) Pool::give(slot);
  });
  giver.join();
  std::vector<void *> again = takeMarked(kEach, 0xC3);
  EXPECT_TRUE(allMarked(second, 0xB2));

  std::set<void *> distinct(second.begin(), second.end());
  distinct.insert(again.begin(), again.end());
  EXPECT_EQ(distinct.size(), 2 * kEach);
  for (void *slot : again) EXPECT_EQ(reinterpret_cast<std::uintptr_t>(slot) % 8, 0u);
  for (void *slot : second) Pool::give(slot);
  for (void *slot : again) Pool::give(slot);
}

// A slot given back is the next one taken on that thread.
TEST(FixedPool, ReusesWhatItsThreadGaveBack) {
#if ETRAIL_POOLED
  void *slot = Pool::take();
  Pool::give(slot);
  EXPECT_EQ(Pool::take(), slot);
  Pool::give(slot);
#else
  GTEST_SKIP() << "every slot is a heap block of its own under AddressSanitizer";
#endif
}

}  // namespace
