// The process tag of the systems that claim it (Windows, Linux): each call
// holds a slot of its own until the process ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/platform.h"

namespace {

// Five tags, a number of tags of its own that nothing else here claims:
// every claim still held keeps its tag from the later ones, and once all
// five are held a further call gives the slot where its probe began.
TEST(ProcessTag, ClaimsHeldAtOnceGetTagsOfTheirOwnUntilAllAreTaken) {
#if !defined(_WIN32) && !defined(__linux__)
  GTEST_SKIP() << "this system's tag is the process id alone";
#endif
  const unsigned long kTags = 5;
  std::vector<unsigned long> tags;
  for (unsigned long i = 0; i < kTags; i++) tags.push_back(platform::processTag(kTags));
  const unsigned long first = tags.front();
  std::sort(tags.begin(), tags.end());
  EXPECT_EQ(tags, (std::vector<unsigned long>{0, 1, 2, 3, 4}));
  EXPECT_EQ(platform::processTag(kTags), first);
}

}  // namespace
