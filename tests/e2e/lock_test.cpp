// Overlapping runs on one node, as two cron jobs start them: the real
// program started twice at once, a run that holds the lock killed or its
// lock file removed, and lock files that cannot be locked.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "tests/crash/child_process.h"
#include "tests/support/packet_writer.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

const char kBusy[] = "Busy: another run holds etrail.bsy\n";

class LockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(ETRAIL_BINARY, node / "etrail");
    fs::permissions(node / "etrail", fs::perms::owner_all);
    etest::writeFile(node / "etrail.cfg", "Address 100/1\nPktPath in\nKillPkt Yes\nArea 1 ONE 30\nArea 2 TWO 30\n");
    fs::create_directory(node / "in");
  }

  // Packets enough that a run takes a while: each message a PATH of its own.
  void writePackets(int round) {
    for (int p = 0; p < 8; p++) {
      etest::PacketWriter w;
      for (int m = 0; m < 1500; m++)
        w.addEcho(m % 2 ? "ONE" : "TWO",
                  {std::to_string(round + 1) + "/" + std::to_string(p * 1500 + m) + " 100/7 100/1"});
      etest::writeFile(node / ("in/" + std::to_string(round) + "-" + std::to_string(p) + ".pkt"), w.bytes());
    }
  }

  pid_t start(const std::string &errFile) {
    return etest::startChild({node / "etrail", {}, scratch.path(), "", errFile, -1});
  }

  etest::ChildResult runOnce(std::vector<std::string> args = {}) {
    return etest::runChild({node / "etrail", std::move(args), scratch.path(), "", "", -1}, scratch.path());
  }

  // Starts a run and stops it (SIGSTOP) once it has made its lock file,
  // still running; -1 when every try found it done already.
  pid_t startAndStopHoldingTheLock() {
    for (int attempt = 0; attempt < 5; attempt++) {
      for (const char *name : {"etrail.bsy", "1.lkd", "2.lkd"}) fs::remove(node / name);
      writePackets(attempt);
      pid_t pid = start(scratch / "held.err");
      while (!fs::exists(node / "etrail.bsy") && waitpid(pid, nullptr, WNOHANG) == 0)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      kill(pid, SIGSTOP);
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WEXITED) == 0 && info.si_code == CLD_STOPPED)
        return pid;
    }
    return -1;
  }

  etest::TempDir node, scratch;
};

// The links of a database as a set of records, with the count of records.
std::set<std::string> records(const std::string &bytes, std::size_t *count) {
  std::set<std::string> out;
  for (std::size_t at = 0; at + 12 <= bytes.size(); at += 12) out.insert(bytes.substr(at, 12));
  *count = bytes.size() / 12;
  return out;
}

// Two runs at once: one of them runs, the other finds the lock held and
// changes nothing, or they come one after the other. Never both busy,
// never a lost or doubled link.
TEST_F(LockTest, TwoRunsAtOnceNeverOverlap) {
  int overlaps = 0;
  for (int round = 0; round < 8; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    writePackets(round);
    std::string errA = scratch / "a.err", errB = scratch / "b.err";
    pid_t a = start(errA), b = start(errB);
    int statusA = etest::waitChild(a), statusB = etest::waitChild(b);
    std::vector<std::pair<int, std::string>> results = {{statusA, etest::readFile(errA)},
                                                        {statusB, etest::readFile(errB)}};
    int busy = 0;
    for (const auto &r : results) {
      EXPECT_TRUE(r.first == 0 || r.first == 5) << r.first << " " << r.second;
      if (r.first == 5) {
        EXPECT_EQ(r.second, kBusy);
        busy++;
      } else {
        EXPECT_EQ(r.second, "");
      }
    }
    EXPECT_LT(busy, 2);
    overlaps += busy;
    // Every packet of the round was read by the run that ran, and deleted.
    EXPECT_TRUE(fs::is_empty(node / "in"));
    std::size_t count = 0;
    std::set<std::string> links = records(etest::readFile(node / "1.lkd"), &count);
    EXPECT_EQ(links.size(), count) << "a record twice";
    EXPECT_EQ(count, static_cast<std::size_t>((round + 1) * 6000 + 1)) << "links of each round and 100/7>100/1";
  }
  EXPECT_GT(overlaps, 0) << "no round overlapped: the test proved nothing";
}

// A run killed while it held the lock leaves the lock file behind; the
// lock went with the process, so the next run goes ahead.
TEST_F(LockTest, LockOfAKilledRunDoesNotBlock) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    platform::FileLock lock;
    char c = lock.tryLock((node / "etrail.bsy").c_str()) ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(1);
    for (;;) pause();
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  etest::ChildResult held = etest::runChild({node / "etrail", {}, scratch.path(), "", "", -1}, scratch.path());
  EXPECT_EQ(held.status, 5);
  EXPECT_EQ(held.err, kBusy);
  EXPECT_FALSE(fs::exists(node / "1.lkd"));

  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_TRUE(fs::exists(node / "etrail.bsy"));
  etest::ChildResult after = etest::runChild({node / "etrail", {}, scratch.path(), "", "", -1}, scratch.path());
  EXPECT_EQ(after.status, 0);
  EXPECT_EQ(after.err, "");
  EXPECT_TRUE(fs::exists(node / "1.lkd"));
}

// A cleanup of stale .bsy files deletes the lock file while a run holds
// it, or puts another in its place: no second run gets in meanwhile, and
// the first one still completes with every link.
TEST_F(LockTest, LockHoldsWhateverHappensToTheLockFile) {
  pid_t holder = startAndStopHoldingTheLock();
  ASSERT_GT(holder, 0) << "no run could be caught holding its lock";
  const struct {
    const char *name;
    void (*change)(const std::string &lockFile);
  } cases[] = {
      {"deleted", [](const std::string &lockFile) { fs::remove(lockFile); }},
      {"replaced", [](const std::string &lockFile) {
         etest::writeFile(lockFile + ".new", "");
         fs::rename(lockFile + ".new", lockFile);
       }},
      {"replaced by a directory", [](const std::string &lockFile) {
         fs::remove(lockFile);
         fs::create_directory(lockFile);
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    c.change(node / "etrail.bsy");
    etest::ChildResult second = runOnce();
    EXPECT_EQ(second.status, 5);
    EXPECT_EQ(second.err, kBusy);
    fs::remove(node / "etrail.bsy");
  }
  kill(holder, SIGCONT);
  EXPECT_EQ(etest::waitChild(holder), 0);
  EXPECT_EQ(etest::readFile(scratch / "held.err"), "");
  EXPECT_TRUE(fs::is_empty(node / "in"));
  std::size_t count = 0;
  std::set<std::string> links = records(etest::readFile(node / "1.lkd"), &count);
  EXPECT_EQ(links.size(), count) << "a record twice";
  EXPECT_EQ(count, 6001u) << "the links of the packets of one round and 100/7>100/1";
  EXPECT_EQ(runOnce().status, 0);
}

// Where the lock file cannot be locked for another reason than another
// run, the run says why and ends with status 6, changing nothing; it never
// follows a link in the lock file's place, nor waits for a FIFO. A run
// without its configuration makes no lock file.
TEST_F(LockTest, LockThatCannotBeTakenIsSaidSo) {
  const std::string outside = scratch / "outside";
  const struct {
    const char *name;
    std::function<void(const std::string &lockFile)> plant;
    std::string err;
  } cases[] = {
      {"a directory", [](const std::string &lockFile) { fs::create_directory(lockFile); }, "Is a directory"},
      {"a dangling link", [&](const std::string &lockFile) { fs::create_symlink(outside, lockFile); },
       "it is a symbolic link"},
      {"a link to a file", [&](const std::string &lockFile) {
         etest::writeFile(outside, "someone's\n");
         fs::create_symlink(outside, lockFile);
       },
       "it is a symbolic link"},
      {"a FIFO", [](const std::string &lockFile) { ASSERT_EQ(mkfifo(lockFile.c_str(), 0600), 0); },
       "not an ordinary file"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    c.plant(node / "etrail.bsy");
    etest::ChildResult r = runOnce({"-q"});
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(r.err, "Can not lock etrail.bsy: " + c.err + "\n");
    EXPECT_FALSE(fs::exists(node / "1.lkd"));
    if (fs::exists(outside)) {
      EXPECT_EQ(etest::readFile(outside), "someone's\n");
    }
    fs::remove(outside);
    fs::remove(node / "etrail.bsy");
  }
  etest::ChildResult missing = runOnce({"-q", "-c", node / "missing.cfg"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_FALSE(fs::exists(node / "etrail.bsy")) << "made before the configuration was found";
}

}  // namespace
