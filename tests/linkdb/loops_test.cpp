#include "linkdb/loops.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// The pairs of a PATH of systems of one net.
std::vector<LinkPair> pairsOf(const std::vector<int> &nodes, int net = 100) {
  std::vector<LinkPair> pairs;
  for (std::size_t i = 1; i < nodes.size(); i++)
    pairs.push_back(LinkPair{static_cast<std::int16_t>(net), static_cast<std::int16_t>(nodes[i]),
                             static_cast<std::int16_t>(net), static_cast<std::int16_t>(nodes[i - 1])});
  return pairs;
}

// A system stands again, not right after itself: compared with every
// place before its predecessor.
bool standsAgain(const std::vector<int> &nodes) {
  for (std::size_t j = 2; j < nodes.size(); j++)
    for (std::size_t i = 0; i + 1 < j; i++)
      if (nodes[i] == nodes[j]) return true;
  return false;
}

// The quick look passes over no PATH in which a system stands again, and
// only over those, among them systems that it cannot tell apart at first
// sight (100/7 and 100/96 look alike to it); a PATH passed over records no
// loop.
TEST(LoopRecorderTest, QuickLookMissesNoLoop) {
  const struct {
    std::vector<int> nodes;
    bool loop;
  } cases[] = {
      {{7}, false},
      {{7, 12}, false},
      {{7, 7}, false},
      {{7, 12, 12}, false},
      {{7, 12, 7}, true},
      {{7, 96, 12}, false},
      {{7, 12, 96}, false},
      {{7, 96, 7}, true},
      {{7, 12, 96, 7}, true},
      {{5, 7, 12, 96, 1, 2, 3, 4, 5}, true},
  };
  for (const auto &c : cases) {
    std::vector<LinkPair> pairs = pairsOf(c.nodes);
    EXPECT_EQ(LoopRecorder::mayShowLoop(pairs.data(), pairs.size()), c.loop) << ::testing::PrintToString(c.nodes);
  }
  std::mt19937 random(31);
  int loops = 0, recorded = 0;
  for (int round = 0; round < 20000; round++) {
    std::vector<int> nodes(2 + random() % 70);
    int systems = 2 + static_cast<int>(random() % 400);
    for (int &node : nodes) node = static_cast<int>(random() % static_cast<unsigned>(systems));
    std::vector<LinkPair> pairs = pairsOf(nodes);
    bool again = standsAgain(nodes);
    bool may = LoopRecorder::mayShowLoop(pairs.data(), pairs.size());
    if (again) {
      loops++;
      ASSERT_TRUE(may) << ::testing::PrintToString(nodes);
    } else if (pairs.size() <= 64) {
      ASSERT_FALSE(may) << ::testing::PrintToString(nodes);
    }
    LoopRecorder recorder;
    Area area(1, "FIDO.SYSOP", 30);
    recorder.record(area, pairs.data(), pairs.size());
    if (recorder.loopsOf(area) || recorder.unnamedOf(area) > 0) recorded++;
    if (!again) {
      ASSERT_EQ(recorder.loopsOf(area), nullptr) << ::testing::PrintToString(nodes);
    }
  }
  EXPECT_GT(recorded, 1000);
  EXPECT_LT(loops, 19000);
}

}  // namespace
