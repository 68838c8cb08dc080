// The serial counter is process-wide and seeded by its first use, so this
// program checks nothing else: its own first serials against those of two
// more processes, the helper program (poster.cpp), all started with the
// same pinned clock as programs started in the same second are.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "msglib/addr.h"
#include "platform/platform.h"
#include "tests/msglib/child.h"
#include "tests/support/test_support.h"

namespace {

const int kCount = 20;

std::vector<std::uint32_t> readSerials(const std::string &file) {
  std::istringstream in(etest::readFile(file));
  std::vector<std::uint32_t> out;
  for (std::string line; std::getline(in, line);)
    out.push_back(static_cast<std::uint32_t>(std::stoul(line, nullptr, 16)));
  return out;
}

TEST(MsgIdSeed, ProcessesStartedInTheSameSecondShareNoSerial) {
  const std::time_t t = 1700000000;
  platform::fixClock(&t);
  std::vector<std::vector<std::uint32_t>> processes(1);
  for (int i = 0; i < kCount; i++) processes[0].push_back(fido___msgid());
  platform::fixClock(nullptr);
  etest::TempDir dir;
  for (const char *name : {"one", "two"}) {
    ASSERT_EQ(etest::runChild({"serials", std::to_string(t), std::to_string(kCount), dir / name}), 0);
    processes.push_back(readSerials(dir / name));
  }

  std::set<std::uint32_t> all;
  for (const std::vector<std::uint32_t> &serials : processes) {
    ASSERT_EQ(serials.size(), static_cast<std::size_t>(kCount));
    for (std::size_t i = 1; i < serials.size(); i++) EXPECT_GT(serials[i], serials[i - 1]);
    all.insert(serials.begin(), serials.end());
  }
  EXPECT_EQ(all.size(), processes.size() * kCount);
}

}  // namespace
