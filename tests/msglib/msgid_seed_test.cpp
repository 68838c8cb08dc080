// The serial counter is process-wide and seeded by its first use, so the
// serials of processes started in the same second are taken by the helper
// program (poster.cpp): several of it started at once, with the same
// pinned clock, each running until all have taken theirs.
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

// The number of posters started at once. Tags taken from the process ids
// alone met with eight and sixteen posters when the machine was busy: ids
// given out between them skip (Linux) or come again (Windows).
class MsgIdSeed : public ::testing::TestWithParam<int> {};

TEST_P(MsgIdSeed, ProcessesStartedInTheSameSecondShareNoSerial) {
  const std::time_t t = 1700000000;
  etest::TempDir dir;
  const std::string hold = dir / "hold";
  std::vector<std::string> names;
  for (int i = 0; i < GetParam(); i++) names.push_back("poster" + std::to_string(i));
  std::vector<std::unique_ptr<etest::Child>> posters;
  for (const std::string &name : names)
    posters.emplace_back(new etest::Child({"serials", std::to_string(t), std::to_string(kCount), dir / name, hold}));
  for (const std::string &name : names)
    for (int waited = 0; !etest::fileExists(dir / name) && waited < 60000; waited += 10) etest::sleepMs(10);
  etest::writeFile(hold, "");
  for (auto &poster : posters) ASSERT_EQ(poster->wait(), 0);

  std::set<std::uint32_t> all;
  for (const std::string &name : names) {
    std::vector<std::uint32_t> serials = readSerials(dir / name);
    ASSERT_EQ(serials.size(), static_cast<std::size_t>(kCount));
    for (std::size_t i = 1; i < serials.size(); i++) EXPECT_GT(serials[i], serials[i - 1]);
    all.insert(serials.begin(), serials.end());
  }
  EXPECT_EQ(all.size(), names.size() * kCount);
}

INSTANTIATE_TEST_SUITE_P(Posters, MsgIdSeed, ::testing::Values(2, 8, 16),
                         [](const ::testing::TestParamInfo<int> &p) { return std::to_string(p.param); });

}  // namespace
