// The serial counter is process-wide and seeded by its first use, so the
// serials of processes started in the same second are taken by the helper
// program (poster.cpp): two of it started at once, with the same pinned
// clock, each running until both have taken theirs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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
  etest::TempDir dir;
  const std::string hold = dir / "hold";
  const char *const kNames[] = {"one", "two"};
  std::vector<std::unique_ptr<etest::Child>> posters;
  for (const char *name : kNames)
    posters.emplace_back(new etest::Child({"serials", std::to_string(t), std::to_string(kCount), dir / name, hold}));
  for (const char *name : kNames)
    for (int waited = 0; !etest::fileExists(dir / name) && waited < 60000; waited += 10) etest::sleepMs(10);
  etest::writeFile(hold, "");
  for (auto &poster : posters) ASSERT_EQ(poster->wait(), 0);

  std::set<std::uint32_t> all;
  for (const char *name : kNames) {
    std::vector<std::uint32_t> serials = readSerials(dir / name);
    ASSERT_EQ(serials.size(), static_cast<std::size_t>(kCount));
    for (std::size_t i = 1; i < serials.size(); i++) EXPECT_GT(serials[i], serials[i - 1]);
    all.insert(serials.begin(), serials.end());
  }
  EXPECT_EQ(all.size(), 2u * kCount);
}

}  // namespace
