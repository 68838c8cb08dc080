// Faults of the system under the built etrail: a disk that fills up
// while a database or a report is written back, more areas than the
// process may open files, and memory that runs out. Each area whose file
// cannot be written keeps its old file; the other areas are written all
// the same.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/crash/child_process.h"
#include "tests/support/cp437.h"
#include "tests/support/packet_writer.h"
#include "tests/support/test_support.h"
#if ETRAIL_READS_BUNDLES
#include "tests/support/archive_writer.h"
#endif

namespace fs = std::filesystem;

namespace {

using etest::linkBytes;

const std::string kBanner = "etrail - Echotrail v1.06\n";

// A node directory holding a copy of the built etrail.
class Node {
 public:
  explicit Node(const std::string &dir) : dir_(dir) {
    fs::copy_file(ETRAIL_BINARY, dir_ + "/etrail");
    fs::permissions(dir_ + "/etrail", fs::perms::owner_all);
  }
  std::string operator/(const std::string &name) const { return dir_ + "/" + name; }
  void write(const std::string &name, const std::string &bytes) const { etest::writeFile(*this / name, bytes); }
  std::string read(const std::string &name) const { return etest::readFile(*this / name); }
  bool has(const std::string &name) const { return fs::exists(*this / name); }

  etest::ChildResult run(const std::string &scratch, long openFileLimit = -1, std::vector<std::string> args = {},
                         long memoryLimit = -1) const {
    return etest::runChild({*this / "etrail", std::move(args), scratch, "", "", openFileLimit, memoryLimit},
                           scratch);
  }

 private:
  std::string dir_;
};

// A file system of its own, in memory and small, for a node whose disk
// fills up: mounting needs the right to mount (root), else the test is
// skipped.
class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    mountPoint = scratch / "disk";
    fs::create_directory(mountPoint);
    std::uintmax_t room = fs::file_size(ETRAIL_BINARY) + (4u << 20);
    std::string options = "size=" + std::to_string(room) + ",mode=0700";
    if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, options.c_str()) != 0)
      GTEST_SKIP() << "cannot mount a small file system here (" << std::strerror(errno) << "); run as root";
    mounted = true;
    node = std::make_unique<Node>(mountPoint);
  }
  void TearDown() override {
    node.reset();
    if (mounted) umount2(mountPoint.c_str(), MNT_DETACH);
  }

  // Fills the disk with a file of its own until only about freeBytes are
  // free.
  void leaveFree(std::uintmax_t freeBytes) const {
    struct statvfs disk {};
    ASSERT_EQ(statvfs(mountPoint.c_str(), &disk), 0);
    std::uintmax_t available = static_cast<std::uintmax_t>(disk.f_bavail) * disk.f_frsize;
    ASSERT_GT(available, freeBytes);
    node->write("filler", std::string(available - freeBytes, 'F'));
  }

  etest::TempDir scratch;
  std::string mountPoint;
  bool mounted = false;
  std::unique_ptr<Node> node;
  unsigned day = etest::todayDayNumber();
};

TEST_F(FullDisk, DatabaseThatNoLongerFitsKeepsItsOldFileAndTheOthersAreWritten) {
  node->write("etrail.cfg",
              "Log etrail.log\nAddress 100/1\nArea 1 SMALL.ONE 30\nArea 2 BIG.TWO 30\nArea 3 SMALL.THREE 30\n");
  std::string kept1 = linkBytes(100, 1, 100, 7, day);
  std::string kept3 = linkBytes(100, 1, 5, 5, day - 1);
  std::string old2 = linkBytes(1, 1, 1, 1, day - 40);
  for (int r = 0; r < 20000; r++) old2 += linkBytes(1, r % 1000, 2, r, day);
  node->write("1.lkd", kept1 + linkBytes(100, 7, 25, 3, day - 30));
  node->write("2.lkd", old2);
  node->write("3.lkd", kept3 + linkBytes(5, 5, 6, 6, day - 31));
  // Room for the small files, not for the 240000 bytes of area 2.
  leaveFree(80 * 1024);

  etest::ChildResult r = node->run(scratch.path(), -1, {"/S"});
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.err, "Can not write file 2.lkd\n");
  EXPECT_EQ(r.out, kBanner + "Read config file... OK\nReading database ...OK\nHandling database ...OK\n");
  EXPECT_EQ(node->read("2.lkd"), old2);
  EXPECT_FALSE(node->has("2.lkn"));
  EXPECT_EQ(node->read("1.lkd"), kept1);
  EXPECT_EQ(node->read("3.lkd"), kept3);
  EXPECT_EQ(node->read("1.pth"), etest::cp437("/*{\n"
                                              "  Path for SMALL.ONE:\n"
                                              "└──100/1\n"
                                              "   └──100/7\n"));
  EXPECT_EQ(node->read("3.pth"), etest::cp437("/*{\n"
                                              "  Path for SMALL.THREE:\n"
                                              "└──100/1\n"
                                              "   └──5/5\n"));
  EXPECT_EQ(etest::maskLogDates(node->read("etrail.log")),
            "\n\xFE <date>\nCan not write file 2.lkd\nResult: 3 records deleted, 0 new records\n");
}

// A report is written to a new file first: one that fills the disk leaves
// the old report as it was. A report failure is silent and keeps the
// status, as a report that cannot be opened does.
TEST_F(FullDisk, ReportThatNoLongerFitsKeepsItsOldFileAndTheOthersAreWritten) {
  node->write("etrail.cfg", "Address 100/1\nArea 1 DEEP.CHAIN 30\nArea 2 SMALL.TWO 30\n");
  // 1/99 fed 1/98 ... fed 1/1 fed 100/1, and 2/1 to 2/300 fed 1/98: a tree
  // 100 levels deep, whose report is about 110000 bytes.
  std::string chain = linkBytes(100, 1, 1, 1, day);
  for (int k = 1; k < 99; k++) chain += linkBytes(1, k, 1, k + 1, day);
  for (int k = 1; k <= 300; k++) chain += linkBytes(1, 98, 2, k, day);
  node->write("1.lkd", chain);
  node->write("1.pth", "old report of area 1\n");
  node->write("2.lkd", linkBytes(100, 1, 5, 5, day));
  node->write("2.pth", "old report of area 2\n");
  leaveFree(64 * 1024);

  etest::ChildResult r = node->run(scratch.path(), -1, {"/S"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(node->read("1.pth"), "old report of area 1\n");
  EXPECT_FALSE(node->has("1.ptn"));
  EXPECT_EQ(node->read("1.lkd"), chain);
  EXPECT_EQ(node->read("2.pth"), etest::cp437("/*{\n"
                                              "  Path for SMALL.TWO:\n"
                                              "└──100/1\n"
                                              "   └──5/5\n"));
  EXPECT_FALSE(node->has("2.ptn"));
}

// The netmail directory of the alerts on a disk that is full: the run says
// so (status 10), leaves no part of a message there and keeps its packet;
// once there is room the next run tells the event, whole and once.
TEST_F(FullDisk, AlertThatNoLongerFitsIsToldByTheNextRun) {
  const fs::path homeDir = fs::path(scratch.path()) / "home";
  fs::create_directories(homeDir / "in");
  fs::create_directories(homeDir / "state");
  fs::permissions(homeDir / "state", fs::perms::owner_all);
  etest::ScopedEnv state("FIDOMSG_STATE_DIR", (homeDir / "state").c_str());
  Node home(homeDir.string());
  const std::string net = mountPoint + "/net";
  fs::create_directory(net);
  home.write("etrail.cfg", "Log etrail.log\nAddress 100/1\nPktPath in\nKillPkt Yes\nAlertNetmail " + net +
                               "\nArea 1 FIDO.SYSOP 30\n");
  etest::PacketWriter packet;
  packet.addEcho("FIDO.SYSOP", {"100/7 100/12 100/7 100/1"});
  home.write("in/loop.pkt", packet.bytes());
  leaveFree(0);

  etest::ChildResult full = home.run(scratch.path(), -1, {"-q"});
  EXPECT_EQ(full.status, 10);
  EXPECT_EQ(full.err, "Can not write alert to " + net + ": can not write " + net + "/etralert.tmp\n");
  EXPECT_TRUE(fs::is_empty(net));
  EXPECT_TRUE(home.has("in/loop.pkt"));

  fs::remove(*node / "filler");
  etest::ChildResult next = home.run(scratch.path(), -1, {"-q"});
  EXPECT_EQ(next.status, 0) << next.err;
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(net)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"1.msg"});
  EXPECT_NE(etest::readFile(net + "/1.msg").find("FIDO.SYSOP: loop 100/7 100/12 100/7\r"), std::string::npos);
  EXPECT_FALSE(home.has("in/loop.pkt"));
}

// More areas than the process may open files: the run is started under a
// hard limit that the program cannot raise.
class OpenFileLimit : public ::testing::Test {
 protected:
  static constexpr int kAreas = 40;
  static constexpr long kLimit = 20;

  void SetUp() override {
    for (int a = 1; a <= kAreas; a++) {
      areaLines += "Area " + std::to_string(a) + " AREA." + std::to_string(a) + " 30\n";
      kept.push_back(linkBytes(100, 1, 7, a, day));
      node.write(std::to_string(a) + ".lkd", kept.back() + linkBytes(7, a, 8, a, day - 30));
    }
  }

  etest::TempDir nodeDir, scratch;
  Node node{nodeDir.path()};
  unsigned day = etest::todayDayNumber();
  std::string areaLines;
  std::vector<std::string> kept;
};

TEST_F(OpenFileLimit, WithoutFilesKeywordItIsStatusFourAndNoDatabaseChanges) {
  node.write("etrail.cfg", "Address 100/1\n" + areaLines);
  std::vector<std::string> old;
  for (int a = 1; a <= kAreas; a++) old.push_back(node.read(std::to_string(a) + ".lkd"));

  etest::ChildResult r = node.run(scratch.path(), kLimit);
  EXPECT_EQ(r.status, 4);
  // The three standard streams (the lock in standard input's place) leave
  // kLimit - 3 files for the databases, as before the run had its lock;
  // the area's loops file, opened first, cannot be told missing either.
  std::string first = std::to_string(kLimit - 3 + 1);
  EXPECT_EQ(r.err, "Can not read file " + first + ".lkp\nCan not open file " + first + ".lkd\n");
  for (int a = 1; a <= kAreas; a++) {
    EXPECT_EQ(node.read(std::to_string(a) + ".lkd"), old[a - 1]) << "area " << a;
    EXPECT_FALSE(node.has(std::to_string(a) + ".pth")) << "area " << a;
  }
}

// The run's lock costs no descriptor that the run needs: with Files one
// descriptor beside the standard streams is enough, and without it as
// many areas as the limit leaves beside them.
TEST_F(OpenFileLimit, TheRunCompletesWhereTheLimitJustAllowsIt) {
  const struct {
    const char *name;
    const char *head;  // the configuration before its area lines
    long limit;
    int areas;
    std::vector<std::string> args;
    bool everyDescriptor;  // the run uses every descriptor the limit allows
  } cases[] = {
      {"Files", "Files\nAddress 100/1\n", kLimit, kAreas, {}, false},
      {"Files and one spare descriptor", "Files\nAddress 100/1\n", 4, kAreas, {}, true},
      {"a database open in every spare descriptor", "Address 100/1\n", kLimit, kLimit - 3, {"/S"}, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' checks open a pipe of their own, which a run that
    // uses every descriptor leaves no room for.
    if (c.everyDescriptor) continue;
#endif
    std::string config = c.head;
    for (int a = 1; a <= c.areas; a++) config += "Area " + std::to_string(a) + " AREA." + std::to_string(a) + " 30\n";
    node.write("etrail.cfg", config);
    etest::ChildResult r = node.run(scratch.path(), c.limit, c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    for (int a = 1; a <= c.areas; a++) {
      EXPECT_EQ(node.read(std::to_string(a) + ".lkd"), kept[a - 1]) << "area " << a;
      EXPECT_EQ(node.read(std::to_string(a) + ".pth"),
                etest::cp437("/*{\n  Path for AREA." + std::to_string(a) + ":\n└──100/1\n   └──7/" +
                             std::to_string(a) + "\n"));
    }
  }
}

// Memory that runs out at any point of a run (its address space limited
// to sizes from below what loading needs to above what the run needs):
// the run ends with status 8 and "Not enough memory" on standard error
// (or, below what its shared libraries need, is not started at all)
// and in the log, never aborts, and leaves every database old or new
// whole and every packet where it was; with Bundles Yes, where the build
// reads them, half the packets in a ZIP bundle, which stays as it was
// (libarchive's own memory running out included). ETRAIL_LONG_TESTS sweeps
// in finer steps.
class OutOfMemory : public ::testing::TestWithParam<bool> {};

TEST_P(OutOfMemory, IsSaidAndTearsNothing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the sweep allows";
#endif
  const bool bundles = GetParam();
  if (bundles && !ETRAIL_READS_BUNDLES) GTEST_SKIP() << "this build reads no bundle";
  constexpr int kAreas = 8;
  etest::TempDir nodeDir, referenceDir, scratch;
  Node node(nodeDir.path()), reference(referenceDir.path());
  unsigned day = etest::todayDayNumber();
  std::string config = std::string("Address 100/1\nLog etrail.log\nPktPath in\nKillPkt Yes\n") +
                       (bundles ? "Bundles Yes\n" : "");
  std::vector<std::string> old;
  for (int a = 1; a <= kAreas; a++) {
    config += "Area " + std::to_string(a) + " AREA." + std::to_string(a) + " 60\n";
    std::string records;
    for (int r = 0; r < 40000; r++) records += linkBytes(1 + r % 200, 1 + r / 200, 300 + a, r % 250, day - r % 40);
    old.push_back(records);
  }
  std::vector<std::string> packets;
  for (int p = 0; p < 4; p++) {
    etest::PacketWriter w;
    for (int m = 0; m < 2000; m++)
      w.addEcho("AREA." + std::to_string(1 + m % kAreas), {std::to_string(400 + p) + "/" + std::to_string(m) + " 1/1"});
    packets.push_back(w.bytes());
  }
  // Loose: in/NAME; the bundle's members NAME.
  std::map<std::string, std::string> loose, members;
  for (std::size_t p = 0; p < packets.size(); p++)
    (bundles && p >= 2 ? members : loose)[std::to_string(p) + ".pkt"] = packets[p];
  std::string bundle;
#if ETRAIL_READS_BUNDLES
  std::vector<etest::ArchiveMember> archived;
  for (const auto &m : members) archived.push_back({m.first, m.second});
  if (bundles) bundle = etest::archiveBytes(etest::ArchiveKind::kZipDeflated, archived);
#endif
  auto prepare = [&](const Node &n) {
    n.write("etrail.cfg", config);
    fs::remove_all(n / "in");
    fs::create_directories(n / "in");
    for (int a = 1; a <= kAreas; a++) n.write(std::to_string(a) + ".lkd", old[a - 1]);
    for (const auto &p : loose) n.write("in/" + p.first, p.second);
    if (bundles) n.write("in/0000000a.mo0", bundle);
    fs::remove(n / "etrail.log");
  };
  prepare(reference);
  ASSERT_EQ(reference.run(scratch.path()).status, 0);
  std::vector<std::string> fresh;
  for (int a = 1; a <= kAreas; a++) fresh.push_back(reference.read(std::to_string(a) + ".lkd"));

  const long step = std::getenv("ETRAIL_LONG_TESTS") ? 256 << 10 : 3 << 20;
  int outOfMemory = 0, completed = 0;
  for (long limit = 12 << 20; limit <= 160 << 20; limit += step) {
    SCOPED_TRACE("address space " + std::to_string(limit >> 10) + " KiB");
    prepare(node);
    etest::ChildResult r = node.run(scratch.path(), -1, {"-q"}, limit);
    // Below what the shared libraries need the loader refuses to start
    // the program: nothing of the node is touched.
    bool notLoaded = r.status == 127 && r.err.find("error while loading shared libraries") != std::string::npos;
    ASSERT_TRUE(r.status == 0 || r.status == 8 || notLoaded) << r.status << ": " << r.err;
    if (notLoaded) {
      EXPECT_EQ(completed + outOfMemory, 0) << "the loader refused a limit above one that ran";
      for (int a = 1; a <= kAreas; a++) EXPECT_EQ(node.read(std::to_string(a) + ".lkd"), old[a - 1]) << "area " << a;
      for (const auto &p : loose) EXPECT_EQ(node.read("in/" + p.first), p.second) << p.first;
      if (bundles) {
        EXPECT_EQ(node.read("in/0000000a.mo0"), bundle);
      }
      continue;
    }
    for (int a = 1; a <= kAreas; a++) {
      std::string now = node.read(std::to_string(a) + ".lkd");
      EXPECT_TRUE(now == old[a - 1] || now == fresh[a - 1]) << "area " << a << " torn";
    }
    if (bundles) {
      EXPECT_EQ(node.read("in/0000000a.mo0"), bundle);
    }
    if (r.status == 0) {
      completed++;
      EXPECT_EQ(std::distance(fs::directory_iterator(node / "in"), fs::directory_iterator()), bundles ? 1 : 0);
      continue;
    }
    outOfMemory++;
    // The shared archive library prints its own line before it ends the
    // process: the run then says the same as for its own shortage.
    const std::string ownLine = "Fatal Internal Error in libarchive: ";
    std::string said = r.err.compare(0, ownLine.size(), ownLine) == 0 ? r.err.substr(r.err.find('\n') + 1) : r.err;
    EXPECT_EQ(said, "Not enough memory\n") << r.err;
    std::string log = node.read("etrail.log");
    EXPECT_EQ(log.substr(log.size() - std::min<std::size_t>(log.size(), 18)), "Not enough memory\n");
    for (const auto &p : loose) EXPECT_EQ(node.read("in/" + p.first), p.second) << p.first;
  }
  EXPECT_GT(outOfMemory, 0) << "no limit ran out of memory: the test showed nothing";
  EXPECT_GT(completed, 0) << "no limit let the run complete";
}

INSTANTIATE_TEST_SUITE_P(PacketsAndBundles, OutOfMemory, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &p) { return p.param ? "WithBundles" : "PacketsAlone"; });

}  // namespace
