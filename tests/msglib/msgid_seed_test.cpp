// MSGID serials of many processes, taken by the helper program
// (poster.cpp) with one pinned clock and one serial state file: however
// many take serials at once or one after another in the same second, no
// serial comes twice, and each process's serials increase.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <ctime>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/msglib/child.h"
#include "tests/support/test_support.h"

namespace {

const std::time_t kSecond = 1700000000;

std::vector<std::uint32_t> readSerials(const std::string &file) {
  std::istringstream in(etest::readFile(file));
  std::vector<std::uint32_t> out;
  for (std::string line; std::getline(in, line);)
    out.push_back(static_cast<std::uint32_t>(std::stoul(line, nullptr, 16)));
  return out;
}

// The serials that the posters wrote into the files names: each file
// holds count of them, increasing.
std::set<std::uint32_t> allSerials(const std::vector<std::string> &names, int count) {
  std::set<std::uint32_t> all;
  for (const std::string &name : names) {
    std::vector<std::uint32_t> serials = readSerials(name);
    EXPECT_EQ(serials.size(), static_cast<std::size_t>(count)) << name;
    for (std::size_t i = 1; i < serials.size(); i++) EXPECT_GT(serials[i], serials[i - 1]) << name;
    all.insert(serials.begin(), serials.end());
  }
  return all;
}

std::vector<std::string> serialsCommand(const std::string &file, int count, const etest::TempDir &dir) {
  return {"serials", std::to_string(kSecond), std::to_string(count), file, dir / "msgid.seq", dir / "go"};
}

// The number of posters started at once, each taking its serials once all
// have started. A tag of the process out of 31 met with eight and sixteen
// posters when the machine was busy, and had to meet beyond 31.
class MsgIdAtOnce : public ::testing::TestWithParam<int> {};

TEST_P(MsgIdAtOnce, ProcessesTakingSerialsAtOnceShareNone) {
  const int kCount = 100;
  etest::TempDir dir;
  std::vector<std::string> names;
  for (int i = 0; i < GetParam(); i++) names.push_back(dir / ("poster" + std::to_string(i)));
  std::vector<std::unique_ptr<etest::Child>> posters;
  for (const std::string &name : names) posters.emplace_back(new etest::Child(serialsCommand(name, kCount, dir)));
  for (const std::string &name : names)
    for (int waited = 0; !etest::fileExists(name + ".ready") && waited < 60000; waited += 5) etest::sleepMs(5);
  etest::writeFile(dir / "go", "");
  for (auto &poster : posters) ASSERT_EQ(poster->wait(), 0);
  EXPECT_EQ(allSerials(names, kCount).size(), names.size() * kCount);
}

INSTANTIATE_TEST_SUITE_P(Posters, MsgIdAtOnce, ::testing::Values(2, 8, 16, 64),
                         [](const ::testing::TestParamInfo<int> &p) { return std::to_string(p.param); });

#ifndef _WIN32
// Two users of one group, 64 posters each, all at once, the shared
// directory named by FIDOMSG_STATE_DIR (setgid, group-writable): the file
// that the first poster creates the other user's posters may update too,
// and no serial comes twice. Needs root to be two users.
TEST(MsgIdAcrossUsers, PostersOfTwoUsersShareNoSerial) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run posters as two users";
  const int kPerUser = 64, kCount = 100;
  const unsigned kGroup = 61000, kUsers[] = {61001, 61002};
  etest::TempDir dir;
  const std::string shared = dir / "shared", out = dir / "out";
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(mkdir(shared.c_str(), 0), 0);
  ASSERT_EQ(chown(shared.c_str(), 0, kGroup), 0);
  ASSERT_EQ(chmod(shared.c_str(), 02770), 0);
  ASSERT_EQ(mkdir(out.c_str(), 0), 0);
  ASSERT_EQ(chmod(out.c_str(), 0777), 0);
  etest::ScopedEnv env("FIDOMSG_STATE_DIR", shared.c_str());
  etest::ScopedEnv state("XDG_STATE_HOME", (dir / "none").c_str());
  std::vector<std::string> names;
  std::vector<std::unique_ptr<etest::Child>> posters;
  for (unsigned user : kUsers)
    for (int i = 0; i < kPerUser; i++) {
      names.push_back(out + "/" + std::to_string(user) + "-" + std::to_string(i));
      posters.emplace_back(new etest::Child({"as", std::to_string(user), std::to_string(kGroup), "serials",
                                             std::to_string(kSecond), std::to_string(kCount), names.back(), "-",
                                             out + "/go"}));
    }
  for (const std::string &name : names)
    for (int waited = 0; !etest::fileExists(name + ".ready") && waited < 60000; waited += 5) etest::sleepMs(5);
  etest::writeFile(out + "/go", "");
  for (auto &poster : posters) ASSERT_EQ(poster->wait(), 0);
  EXPECT_EQ(allSerials(names, kCount).size(), names.size() * kCount);
  struct stat st {};
  ASSERT_EQ(stat((shared + "/msgid.seq").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
  EXPECT_EQ(st.st_gid, kGroup);
}
#endif

// More posters than 31, each started when another has ended (four at a
// time), all in one second and each taking more serials than seconds
// pass: a tag freed by an ended process and taken by a later one could
// not keep them apart.
TEST(MsgIdOneAfterAnother, ProcessesOfOneSecondShareNoSerial) {
  const int kPosters = 32;
  const int kAtATime = 4;
  const int kCount = 20;
  etest::TempDir dir;
  etest::writeFile(dir / "go", "");
  std::vector<std::string> names;
  std::vector<std::unique_ptr<etest::Child>> running(kAtATime);
  while (names.size() < static_cast<std::size_t>(kPosters)) {
    for (auto &poster : running) {
      if (poster && poster->running()) continue;
      if (poster) {
        ASSERT_EQ(poster->wait(), 0);
      }
      poster.reset();
      if (names.size() == static_cast<std::size_t>(kPosters)) break;
      names.push_back(dir / ("poster" + std::to_string(names.size())));
      poster.reset(new etest::Child(serialsCommand(names.back(), kCount, dir)));
    }
    etest::sleepMs(2);
  }
  for (auto &poster : running) {
    if (poster) {
      ASSERT_EQ(poster->wait(), 0);
    }
  }
  EXPECT_EQ(allSerials(names, kCount).size(), names.size() * kCount);
}

}  // namespace
