// --export in-process: the text of the stored links, and that nothing
// else is written.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "linkdb/loop_file.h"
#include "platform/platform.h"
#include "tests//support/file_systems.h"
#include "tests/driver/captured_run.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// 22 December 2026, 12:00:00 UTC.
constexpr std::time_t kNow = 1797940800;
// The seconds since 1 January 2000, 851256000, make 9852.5 days; integer division drops the half
// day of noon, giving 2451544 + 9852 = 2461396.
constexpr unsigned kToday = 2451544 + (kNow - 946684800) / 86400;

using etest::Outcome;

// Each test gets a node directory inside its scratch directory, so a file written beside the node
// can be told from one written in it.
class ExportTest : public etest::InScratchDir {
 protected:
  // The base class goes first, since at() needs its scratch directory. The pinned clock makes link
  // ages, counted from kToday, the same on every day the test runs.
  void SetUp() override {
    etest::InScratchDir::SetUp();
    etest::useUtcLocalTime();
    etest::setEnvironment("ETRAIL_CONFIG", nullptr);
    files.pinClock(kNow);
    node = at("node");
    fs::create_directories(node);
  }

  std::string inNode(const std::string &name) const { return node + "/" + name; }
  void put(const std::string &name, const std::string &bytes) { etest::writeFile(inNode(name), bytes); }

  // Maps each regular file's path below dir, with forward slashes on every platform, to its whole
  // content. Comparing two such maps shows an added, removed or changed file; directories are not
  // recorded.
  std::map<std::string, std::string> filesBelow(const std::string &dir) const {
    std::map<std::string, std::string> found;
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(dir))
      if (e.is_regular_file()) found[e.path().lexically_relative(dir).generic_string()] = etest::readFile(e.path().string());
    return found;
  }

  // The program path only places the run in the node directory: no etrail.exe is created there, as
  // the program runs in-process.
  Outcome run(std::vector<std::string> args) { return etest::capturedRun(inNode("etrail.exe"), std::move(args), files); }

  etest::FaultFileSystem files;
  std::string node;
};

const std::string kConfig =
    "Log etrail.log\nAddress 100/7.1\nZone 2\nArea 1 ECHO.ONE 30 100/1\nArea 2 empty.two 30\nPktPath pkt\n";

std::uint32_t sys(int net, int node) {
  return static_cast<std::uint32_t>(static_cast<std::uint16_t>(net)) << 16 | static_cast<std::uint16_t>(node);
}

// Kept: a loop seen two days ago; dropped: one seen 30 days ago.
std::string loops() {
  return loopBytes({StoredLoop{{sys(100, 7), sys(-1, 5), sys(100, 1), sys(100, 7)}, kToday - 2, 4},
                    StoredLoop{{sys(1, 1), sys(1, 2), sys(1, 1)}, kToday - 30, 1}});
}

// Kept: today's, 9 and 29 days old (a negative net as stored); dropped: 30
// days old, as a run would load the database.
std::string database() {
  // With the areas' 30 days the limit falls between the last two links: day 2461367 is kept, day
  // 2461366 dropped.
  return etest::linkBytes(100, 7, 100, 1, kToday) + etest::linkBytes(100, 1, -1, 5, kToday - 9) +
         etest::linkBytes(100, 1, 25, 3, kToday - 29) + etest::linkBytes(100, 1, 25, 4, kToday - 30);
}

TEST_F(ExportTest, WritesTheStoredLinksAndNothingElse) {
  put("etrail.CFG", kConfig);
  put("1.lkd", database());
  put("1.lkp", loops());
  const std::map<std::string, std::string> before = filesBelow(node);
  const std::string expected = etest::readFile(std::string(ETRAIL_SOURCE_DIR) + "/tests/data/export/node.txt");
  for (std::vector<std::string> args : {std::vector<std::string>{"--export", "-"}, {"--export=-"},
                                        {"-c", inNode("etrail.CFG"), "--export", "-"}}) {
    SCOPED_TRACE(args[0]);
    Outcome r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, expected) << "no banner, no progress: standard output is the export";
    EXPECT_EQ(filesBelow(node), before) << "no database made, no log, no lock file";
  }
  // A relative name is taken from where etrail was started.
  Outcome r = run({"--export", "node.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(etest::readFile(at("node.txt")), expected);
  EXPECT_EQ(filesBelow(node), before);
}

TEST_F(ExportTest, RefusedExports) {
  const struct {
    const char *config;
    std::vector<std::string> args;
    int status;
    const char *err;
  } cases[] = {
      {"Area 1 A 30\n", {"--export", "-"}, 7, "Export needs a valid Address\n"},
      {"Address 0:100/7\nArea 1 A 30\n", {"--export", "-"}, 7, "Invalid address 0:100/7\nExport needs a valid Address\n"},
      {"Address 100/7\n", {"--export", "-"}, 2, "No areas defined\n"},
      {"Address 100/7\nArea 1 A 30\n", {"--export"}, 1, "No file name after --export\n"},
      {"Address 100/7\nArea 1 A 30\n", {"--export", "no-such-dir/x.txt"}, 4, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.config);
    put("etrail.CFG", c.config);
    Outcome r = run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    if (c.err) {
      EXPECT_EQ(r.err, c.err);
    } else {
      // The name as the system writes it, with its own separators.
      EXPECT_EQ(r.err, "Can not write file " + at(std::string("no-such-dir") + platform::kDirSeparator + "x.txt") +
                           "\n");
    }
  }
}

// A node whose stored links or loops cannot be read exports nothing: the
// map would silently lose its links.
TEST_F(ExportTest, AnUnreadableDatabaseOrLoopsFileIsAFailure) {
  const struct {
    const char *name;
    const char *file;
    etest::FileOp op;
    const char *err;
  } cases[] = {
      {"database not opened", "1.lkd", etest::FileOp::kOpen, "Can not open file 1.lkd\n"},
      {"database not read", "1.lkd", etest::FileOp::kRead, "Can not read file 1.lkd\n"},
      {"loops file not opened", "1.lkp", etest::FileOp::kOpen, "Can not read file 1.lkp\n"},
      {"loops file not read", "1.lkp", etest::FileOp::kRead, "Can not read file 1.lkp\n"},
  };
  put("etrail.CFG", kConfig);
  put("1.lkd", database());
  put("1.lkp", loops());
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    files.fail(c.op, 1, EIO, c.file);
    Outcome r = run({"--export", "node.txt"});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(fs::exists(at("node.txt")));
  }
  put("1.lkp", loops() + "x");
  Outcome r = run({"--export", "-"});
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.err, "Can not read file 1.lkp\n");
  EXPECT_EQ(r.out, "");
}

// Another export to the same file starts while this one writes (an
// hourly cron that overran): each writes under a name of its own, both
// succeed, and the file is one of them whole.
class OverlappingExport : public etest::FaultFileSystem {
 public:
  std::function<void()> meanwhile;
  std::unique_ptr<platform::File> create(const std::string &name, const char *mode) override {
    std::unique_ptr<platform::File> file = FaultFileSystem::create(name, mode);
    if (meanwhile) {
      std::function<void()> other;
      other.swap(meanwhile);
      other();
    }
    return file;
  }
};

TEST_F(ExportTest, TwoExportsToOneFileAtOnceBothSucceed) {
  put("etrail.CFG", kConfig);
  put("1.lkd", database());
  OverlappingExport overlapping;
  overlapping.pinClock(kNow);
  int innerStatus = -1;
  std::string program = inNode("etrail.exe"), option = "--export", target = at("node.txt");
  overlapping.meanwhile = [&] {
    std::vector<char *> argv{&program[0], &option[0], &target[0]};
    innerStatus = runEtrail(3, argv.data(), overlapping, program);
  };
  Outcome r = etest::capturedRun(program, {"--export", target}, overlapping);
  EXPECT_EQ(innerStatus, 0);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string whole = etest::readFile(at("node.txt"));
  EXPECT_EQ(whole.substr(0, 16), "etrail-export 2\n");
  EXPECT_EQ(whole.substr(whole.size() - 4), "end\n");
  EXPECT_EQ(filesBelow(root()).size(), filesBelow(node).size() + 1) << "no temporary file left";
}

// The node line names the zone of a Zone line, else that of a 4D Address;
// an area's root its own zone, else the node's.
TEST_F(ExportTest, NodeAndRootLinesTakeTheirZones) {
  const struct {
    const char *config;
    const char *node;
    const char *roots;
  } cases[] = {
      {"Address 463/100\n", "node 463/100\n", "root 1:5020/1\narea B\nroot 5020/2\n"},
      {"Address 2:463/100.1@fidonet\n", "node 2:463/100.1\n", "root 1:5020/1\narea B\nroot 2:5020/2\n"},
      {"Address 2:463/100\nZone 3\n", "node 3:463/100\n", "root 1:5020/1\narea B\nroot 3:5020/2\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.config);
    put("etrail.CFG", std::string(c.config) + "Area 1 A 30 1:5020/1\nArea 2 B 30 5020/2\n");
    Outcome r = run({"--export", "-"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(std::string("\n") + c.node + "made "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(std::string("\narea A\n") + c.roots), std::string::npos) << r.out;
  }
}

// The made line gives the node's local day and time with its offset from
// UTC: the day is the one its links are dated in, the moment is exact.
TEST_F(ExportTest, MadeGivesTheLocalTimeAndItsOffset) {
  const struct {
    const char *tz;
    const char *made;
  } cases[] = {
      {"UTC0", "made 2026-12-22 12:00:00 +0000\n"},
      {"XST5", "made 2026-12-22 07:00:00 -0500\n"},
      {"XST-5:30", "made 2026-12-22 17:30:00 +0530\n"},
      {"XST-13", "made 2026-12-23 01:00:00 +1300\n"},
      {"XST11", "made 2026-12-22 01:00:00 -1100\n"},
  };
  put("etrail.CFG", "Address 100/7\nArea 1 A 30\n");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.tz);
    etest::setEnvironment("TZ", c.tz);
#ifdef _WIN32
    _tzset();
#else
    tzset();
#endif
    Outcome r = run({"--export", "-"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(std::string("\nnode 100/7\n") + c.made + "area A\n"), std::string::npos) << r.out;
  }
  etest::useUtcLocalTime();
}

// An area's own root keeps its zone; one without a zone is in the node's.
TEST_F(ExportTest, ARootCarriesItsZone) {
  put("etrail.CFG", "Address 100/7\nZone 2\nArea 1 ONE 30 1:5020/100\nArea 2 TWO 30 5020/1\nArea 3 THREE 30\n");
  Outcome r = run({"--export", "-"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("area ONE\nroot 1:5020/100\narea TWO\nroot 2:5020/1\narea THREE\nend\n"), std::string::npos) << r.out;
}

TEST_F(ExportTest, ZoneIsCheckedLikeTheOtherKeywords) {
  put("etrail.CFG", "Address 100/7\nZone 0\nZone 2x\nZone 3\nZone 4\nArea 1 A 30\n");
  Outcome r = run({"--check"});
  EXPECT_EQ(r.status, 1);
  const std::string config = inNode("etrail.CFG");
  EXPECT_EQ(r.out, config + ":2: Zone 0 is not a zone number from 1 to 32767: the line is ignored\n" + config +
                       ":3: Zone 2x is not a zone number from 1 to 32767: the line is ignored\n" + config +
                       ":4: Zone is replaced by the one of line 5\n");
}

}  // namespace
