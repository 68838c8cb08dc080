// Crash consistency of the link databases: the built etrail runs on a node
// with many large databases and is killed with SIGKILL at random moments.
// After every kill each database must be byte for byte either its content
// before the run or the content an uninterrupted run writes, and the next
// run must complete normally and write that content.
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/crash/child_process.h"
#include "tests/support/packet_writer.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr int kAreas = 48;
constexpr int kRecordsPerArea = 6000;
constexpr int kKills = 200;
constexpr int kKeepDays = 30;
// A run may take this long, so that 200 kills and 200 runs stay within
// well under a minute; where the program runs slower (sanitizers,
// emulation) the databases are made smaller to fit. Never below
// kMinRecordsPerArea.
constexpr std::chrono::milliseconds kRunBudget{60};
constexpr int kMinRecordsPerArea = 500;

std::string databaseName(int area) { return std::to_string(area) + ".lkd"; }

// A node directory in memory where the system offers one, so that the
// test's many runs do not wait for a disk; removed with its content.
class ScratchNode {
 public:
  ScratchNode() {
    fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    dir_ = base / ("etrail-crash-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "in");
    fs::copy_file(ETRAIL_BINARY, dir_ / "etrail");
    fs::permissions(dir_ / "etrail", fs::perms::owner_all);
  }
  ~ScratchNode() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  std::string operator/(const std::string &name) const { return (dir_ / name).string(); }
  std::string path() const { return dir_.string(); }

 private:
  fs::path dir_;
};

// Old databases of random links, a quarter of them too old to keep, and
// one packet per area that refreshes some links and adds new ones.
class CrashConsistency : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string config = "Address 100/1\nPktPath in\nKillPkt No\n";
    for (int a = 1; a <= kAreas; a++) config += "Area " + std::to_string(a) + " AREA." + std::to_string(a) + " 30\n";
    etest::writeFile(node / "etrail.cfg", config);
  }

  void writeNode(int recordsPerArea) {
    rng.seed(20261222);
    day = etest::todayDayNumber();
    oldContent.clear();
    for (int a = 1; a <= kAreas; a++) {
      std::string records;
      for (int r = 0; r < recordsPerArea; r++)
        records += etest::linkBytes(1 + random() % 50, 1 + random() % 50, 1 + random() % 50, 1 + random() % 50,
                                    day - static_cast<unsigned>(random() % (kKeepDays * 4 / 3)));
      oldContent.push_back(records);
      // Links between the old ones' systems and new systems 7/m, and
      // refreshed old links; none reaches the root, so the reports stay
      // small and the run spends its time on the databases.
      etest::PacketWriter packet;
      for (int m = 0; m < 20; m++) {
        std::string known = systemOf(records, m, 4) + " " + systemOf(records, m, 0);
        packet.addEcho("AREA." + std::to_string(a), {known + " 7/" + std::to_string(m + 1)});
      }
      etest::writeFile(node / ("in/" + std::to_string(a) + ".pkt"), packet.bytes());
    }
  }

  long random() { return static_cast<long>(rng() % 1000000); }

  // "net/node" of the system at offset 0 (receiver) or 4 (sender) of
  // record r.
  static std::string systemOf(const std::string &records, int r, int at) {
    auto word = [&](std::size_t i) {
      return static_cast<unsigned char>(records[i]) | static_cast<unsigned char>(records[i + 1]) << 8;
    };
    std::size_t field = static_cast<std::size_t>(r) * 12 + static_cast<std::size_t>(at);
    return std::to_string(word(field)) + "/" + std::to_string(word(field + 2));
  }

  void restoreOldDatabases() const {
    for (int a = 1; a <= kAreas; a++) etest::writeFile(node / databaseName(a), oldContent[a - 1]);
  }

  etest::ChildOptions run() const { return {node / "etrail", {}, node.path(), "", "", -1}; }

  // Runs to the end from the old databases and records what it wrote.
  std::chrono::nanoseconds recordNewContent() {
    restoreOldDatabases();
    auto start = std::chrono::steady_clock::now();
    etest::ChildResult r = etest::runChild(run(), node.path());
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.status, 0) << r.err;
    newContent.clear();
    for (int a = 1; a <= kAreas; a++) newContent.push_back(etest::readFile(node / databaseName(a)));
    return took;
  }

  std::mt19937 rng{20261222};
  ScratchNode node;
  unsigned day = 0;
  std::vector<std::string> oldContent, newContent;
};

TEST_F(CrashConsistency, EveryDatabaseIsOldOrNewAfterEveryKill) {
  int recordsPerArea = kRecordsPerArea;
  writeNode(recordsPerArea);
  std::chrono::nanoseconds runTime = recordNewContent();
  if (runTime > kRunBudget) {
    recordsPerArea = std::max(kMinRecordsPerArea, static_cast<int>(recordsPerArea * (kRunBudget / (runTime * 1.0))));
    writeNode(recordsPerArea);
    runTime = recordNewContent();
  }
  for (int a = 0; a < kAreas; a++) ASSERT_NE(newContent[a], oldContent[a]) << "area " << a + 1 << " must change";

  int killedBeforeWriting = 0, killedWhileWriting = 0, killedAfterWriting = 0, finishedFirst = 0;
  std::uniform_int_distribution<long long> delay(0, static_cast<long long>(runTime.count()));
  for (int kill = 0; kill < kKills; kill++) {
    unsigned dayBefore = etest::todayDayNumber();
    restoreOldDatabases();
    pid_t pid = etest::startChild(run());
    long long wait = delay(rng);
    timespec pause{static_cast<time_t>(wait / 1000000000), static_cast<long>(wait % 1000000000)};
    nanosleep(&pause, nullptr);
    ::kill(pid, SIGKILL);
    int status = etest::waitChild(pid);
    if (etest::todayDayNumber() != dayBefore) {
      // A run across midnight writes another day's content: start again.
      recordNewContent();
      kill--;
      continue;
    }

    int asOld = 0, asNew = 0;
    for (int a = 1; a <= kAreas; a++) {
      std::string now = etest::readFile(node / databaseName(a));
      bool isOld = now == oldContent[a - 1], isNew = now == newContent[a - 1];
      ASSERT_TRUE(isOld || isNew) << "kill " << kill << " after " << wait << " ns left " << databaseName(a) << " with "
                                  << now.size() << " bytes: neither its old " << oldContent[a - 1].size()
                                  << " nor its new " << newContent[a - 1].size();
      asOld += isOld;
      asNew += isNew;
    }
    if (status == 0)
      finishedFirst++;
    else if (asNew == 0)
      killedBeforeWriting++;
    else if (asOld == 0)
      killedAfterWriting++;
    else
      killedWhileWriting++;

    etest::ChildResult next = etest::runChild(run(), node.path());
    ASSERT_EQ(next.status, 0) << "the run after kill " << kill << ": " << next.err;
    for (int a = 1; a <= kAreas; a++)
      ASSERT_EQ(etest::readFile(node / databaseName(a)), newContent[a - 1]) << "after kill " << kill << ", area " << a;
  }
  std::printf("%d areas of %d records, a run %lld ms\n", kAreas, recordsPerArea,
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(runTime).count()));
  std::printf("%d kills: %d before the write-back, %d during it, %d after it; %d runs ended before their kill\n",
              kKills, killedBeforeWriting, killedWhileWriting, killedAfterWriting, finishedFirst);
  // The kills must have hit the write-back itself, or the test shows nothing.
  EXPECT_GT(killedWhileWriting, 0);
}

}  // namespace
