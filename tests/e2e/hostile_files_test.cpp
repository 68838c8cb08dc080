// Special files where etrail expects ordinary ones: a FIFO or a link to
// /dev/zero in the place of a database, a packet, the configuration or
// the log. Each is refused at once; the run neither blocks nor reads
// forever. Links planted by another user where root runs etrail.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/crash/child_process.h"
#include "tests/support/packet_writer.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int status;  // -1: still running after the time allowed, then killed
  std::string err;
};

// Runs etrail from node and gives it a few seconds: a run of this size
// takes milliseconds.
Outcome runBounded(const etest::TempDir &node, const etest::TempDir &scratch) {
  std::string errFile = scratch / "err";
  pid_t pid = etest::startChild({node / "etrail", {}, scratch.path(), "", errFile, -1});
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int raw = 0;
  while (waitpid(pid, &raw, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &raw, 0);
      return Outcome{-1, etest::readFile(errFile)};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return Outcome{WIFEXITED(raw) ? WEXITSTATUS(raw) : -2, etest::readFile(errFile)};
}

enum class Kind { kFifo, kZeroLink };

void makeSpecial(const std::string &name, Kind kind) {
  if (kind == Kind::kFifo)
    ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
  else
    fs::create_symlink("/dev/zero", name);
}

TEST(HostileFiles, SpecialFilesAreRefusedAtOnce) {
  const struct {
    const char *name;
    const char *special;  // the file made special, in the node directory
    Kind kind;
    int status;
    const char *err;  // null: not compared
  } cases[] = {
      {"database a FIFO", "1.lkd", Kind::kFifo, 4, "Can not open file 1.lkd\n"},
      {"database a link to /dev/zero", "1.lkd", Kind::kZeroLink, 4, "Can not open file 1.lkd\n"},
      {"packet a FIFO", "in/a.pkt", Kind::kFifo, 0, ""},
      {"packet a link to /dev/zero", "in/a.pkt", Kind::kZeroLink, 0, ""},
      {"configuration a FIFO", "etrail.cfg", Kind::kFifo, 1, nullptr},
  };
  etest::PacketWriter packet;
  packet.addEcho("MY.ECHO", {"100/2 100/1"});
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    etest::TempDir node, scratch;
    fs::copy_file(ETRAIL_BINARY, node / "etrail");
    fs::permissions(node / "etrail", fs::perms::owner_all);
    fs::create_directory(node / "in");
    if (std::string(c.special) != "etrail.cfg")
      etest::writeFile(node / "etrail.cfg", "Address 100/1\nPktPath in\nKillPkt Yes\nArea 1 MY.ECHO 30\n");
    etest::writeFile(node / "in/b.pkt", packet.bytes());
    makeSpecial(node / c.special, c.kind);

    Outcome r = runBounded(node, scratch);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.err) {
      EXPECT_EQ(r.err, c.err);
    }
    EXPECT_TRUE(fs::is_symlink(node / c.special) || fs::is_fifo(node / c.special)) << "left in place";
    if (c.status == 0) {
      EXPECT_EQ(etest::readFile(node / "1.lkd"), etest::linkBytes(100, 1, 100, 2, etest::todayDayNumber()));
      EXPECT_FALSE(fs::exists(node / "in/b.pkt")) << "the ordinary packet was read and deleted";
    }
  }
}

const char kNotFollowing[] = ": another user's link in a directory others can write\n";

void copyEtrail(const etest::TempDir &node) {
  fs::copy_file(ETRAIL_BINARY, node / "etrail");
  fs::permissions(node / "etrail", fs::perms::owner_all);
}

// The log is only ever an ordinary file, and never created through a link:
// a FIFO is not waited for, a dangling link creates nothing, a device is
// refused; an ordinary file reached through a link is appended to.
TEST(HostileFiles, LogIsOnlyAnOrdinaryFileNeverCreatedThroughALink) {
  const struct {
    const char *name;
    void (*plant)(const std::string &log, const std::string &outside);
    bool appended;  // else refused
  } cases[] = {
      {"a FIFO", [](const std::string &log, const std::string &) { ASSERT_EQ(mkfifo(log.c_str(), 0600), 0); }, false},
      {"a dangling link", [](const std::string &log, const std::string &outside) { fs::create_symlink(outside, log); },
       false},
      {"a link to a device", [](const std::string &log, const std::string &) { fs::create_symlink("/dev/null", log); },
       false},
      {"a link to an ordinary file",
       [](const std::string &log, const std::string &outside) {
         etest::writeFile(outside, "earlier\n");
         fs::create_symlink(outside, log);
       },
       true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    etest::TempDir node, scratch;
    copyEtrail(node);
    etest::writeFile(node / "etrail.cfg", "Address 100/1\nLog etrail.log\nArea 1 MY.ECHO 30\n");
    c.plant(node / "etrail.log", scratch / "outside");
    Outcome r = runBounded(node, scratch);
    EXPECT_EQ(r.status, 0);
    if (c.appended) {
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(etest::maskLogDates(etest::readFile(scratch / "outside")),
                "earlier\n\n\xFE <date>\nScan 0 messages in 0 packets\nResult: 0 records deleted, 0 new records\n");
    } else {
      EXPECT_EQ(r.err, "Can not open log file etrail.log\n");
      EXPECT_FALSE(fs::exists(scratch / "outside")) << "created through the link";
    }
    EXPECT_TRUE(fs::exists(node / "1.lkd"));
  }
}

// Root in a directory that others can write follows no link of another
// user's there to write a database, a report or the log (as Linux does in
// sticky directories); its own links it writes through, and so it does
// all links where only it may write the directory.
TEST(HostileFiles, RootWritesNothingThroughAnotherUsersLinkWhereOthersCanWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  const struct {
    const char *name;
    fs::perms mode;
    bool refused;
  } cases[] = {
      {"others can write the directory", fs::perms::all, true},
      {"only root can write it", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec,
       false},
  };
  const unsigned day = etest::todayDayNumber();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    etest::TempDir node, scratch;
    copyEtrail(node);
    etest::writeFile(node / "etrail.cfg", "Address 100/1\nLog etrail.log\nArea 1 ONE 30\nArea 2 TWO 30\n");
    etest::writeFile(node / "1.lkd", etest::linkBytes(100, 1, 7, 7, day));
    const std::string victim = "someone else's file\n";
    for (const char *planted : {"2.lkd", "1.pth", "etrail.log"}) {
      etest::writeFile(scratch / (std::string("victim-") + planted), victim);
      fs::create_symlink(scratch / (std::string("victim-") + planted), node / planted);
      ASSERT_EQ(lchown((node / planted).c_str(), 4242, 4242), 0);
    }
    etest::writeFile(scratch / "own-2.pth", "old report\n");
    fs::create_symlink(scratch / "own-2.pth", node / "2.pth");
    fs::permissions(node.path(), c.mode);

    Outcome r = runBounded(node, scratch);
    if (c.refused) {
      EXPECT_EQ(r.status, 4);
      EXPECT_EQ(r.err, std::string("Not following link etrail.log") + kNotFollowing +
                           "Can not open log file etrail.log\n"
                           "Not following link 1.pth" + kNotFollowing +
                           "Not following link 2.lkd" + kNotFollowing + "Can not write file 2.lkd\n");
      for (const char *planted : {"2.lkd", "1.pth", "etrail.log"})
        EXPECT_EQ(etest::readFile(scratch / (std::string("victim-") + planted)), victim) << planted;
      EXPECT_TRUE(fs::is_symlink(node / "1.pth")) << "the planted link stays a link";
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_NE(etest::readFile(scratch / "victim-1.pth"), victim);
      EXPECT_EQ(etest::readFile(scratch / "victim-2.lkd"), "") << "area 2 has no links";
    }
    EXPECT_TRUE(fs::is_symlink(node / "2.pth"));
    EXPECT_EQ(etest::readFile(scratch / "own-2.pth").substr(0, 4), "/*{\n") << "root's own link is written through";
  }
}

}  // namespace
