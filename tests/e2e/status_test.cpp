// End-to-end runs of the built program that need no packets: the exit
// statuses, ageing with the scan switched off, the log and /N.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/node_dir.h"
#include "tests/support/cp437.h"

namespace {

using etest::linkBytes;
using etest::NodeDir;
using etest::RunResult;

// Checks each run from outside: a test fills a node directory with a configuration and databases,
// starts the program there through NodeDir::run, then compares the exit status, both output
// streams, the log and the files left behind, mostly byte for byte. The Status tests cover runs
// that stop early or carry on past bad lines. The AgeingRun tests share one prepared pair of areas
// and pass /S, so that only the age of the links decides what is kept.
const std::string kBanner = "etrail - Echotrail v1.06\n";
// The line that starts each run's entries in the log, its date masked.
const std::string kLogStart = etest::cp437("\n■ <date>\n");

// Resolves symbolic links, since the program's message shows the resolved directory and a scratch
// path may lead through a link.
std::string realDir(const NodeDir &node) { return std::filesystem::canonical(node.path()).string(); }

// "%30s  ": the tag right-aligned in 30 columns, then two blanks.
std::string padded(const std::string &tag) { return std::string(30 - tag.size(), ' ') + tag + "  "; }

TEST(Status, MissingConfigurationIsStatusOne) {
  NodeDir node;
  RunResult r = node.run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner);
  EXPECT_EQ(r.err, "Can not open file " + realDir(node) + "/etrail.CFG, nor " ETRAIL_SYSCONFDIR
                   "/etrail/etrail.cfg (ETRAIL_CONFIG is not set); name the configuration with -c FILE\n");
}

// An empty file is enough: status 2 with "No areas defined" shows that the name was matched and
// the file read, where a missing one gives status 1.
TEST(Status, ConfigurationNameIgnoresLetterCase) {
  NodeDir node;
  node.write("ETRAIL.Cfg", "");
  RunResult r = node.run();
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, kBanner + "Read config file... OK\n");
  EXPECT_EQ(r.err, "No areas defined\n");
}

// Areas 5 and 6 are valid by themselves, so the absence of both databases shows that numbers are
// checked before the first one is opened.
TEST(Status, DuplicateNumberIsStatusThreeAndCreatesNoDatabase) {
  NodeDir node;
  node.config("Log etrail.log\nArea 5 ONE 10\nArea 6 TWO 10\nArea 5 THREE 10\n");
  RunResult r = node.run();
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, kBanner + "Read config file... OK\n");
  EXPECT_EQ(r.err, "Duplicate 5 area\n");
  EXPECT_EQ(etest::maskLogDates(node.read("etrail.log")), kLogStart + "Duplicate 5 area\n");
  EXPECT_FALSE(node.has("5.lkd"));
  EXPECT_FALSE(node.has("6.lkd"));
}

TEST(Status, DatabaseThatCannotBeCreatedIsStatusFour) {
  NodeDir node;
  node.config("Log etrail.log\nArea 1 ONE 10\nArea 2 TWO 10\nArea 3 THREE 10\n");
  // A directory in the database's place makes the open fail even for root, whom permission bits
  // would not stop.
  std::filesystem::create_directory(node / "2.lkd");
  RunResult r = node.run();
  EXPECT_EQ(r.status, 4);
  // One dot is printed per area before its database is opened: area 1 succeeds, area 2 prints its
  // dot and fails, area 3 is never reached.
  EXPECT_EQ(r.out, kBanner + "Read config file... OK\nReading database ..");
  EXPECT_EQ(r.err, "Can not open file 2.lkd\n");
  EXPECT_EQ(etest::maskLogDates(node.read("etrail.log")), kLogStart + "Can not open file 2.lkd\n");
  EXPECT_EQ(node.read("1.lkd"), "");
  EXPECT_FALSE(node.has("3.lkd"));
}

TEST(Status, ConfigurationErrorsDoNotChangeTheStatus) {
  NodeDir node;
  node.config("Bogus\nArea 1 ONE\nArea 2 TWO 10\n");
  RunResult r = node.run("/S /N");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "Incorrect line: Bogus\nIncorrect area line: 1 ONE\n");
  // The single dot after each step stands for area 2; the area line without a number of days
  // defines nothing.
  EXPECT_EQ(r.out, kBanner + "Read config file... OK\nReading database .OK\nHandling database .OK\n");
}

class AgeingRun : public ::testing::Test {
 protected:
  void SetUp() override {
    day = etest::todayDayNumber();
    node.config("Log etrail.log\nAddress 100/1\nArea 1 FIDO.SYSOP 30\nArea 2 NET.CHAT 10 5020/1\n");
    // The middle link is exactly 30 days old in an area that keeps 30, so it is already expired.
    // The five bytes at the end are less than a 12-byte record: they vanish in the rewrite and are
    // not counted as deleted.
    node.write("1.lkd", kept1() + linkBytes(100, 7, 25, 3, day - 30) + kept2() + "tail!");
  }
  std::string kept1() const { return linkBytes(100, 1, 100, 7, day - 1); }
  std::string kept2() const { return linkBytes(100, 1, 100, 12, day); }

  NodeDir node;
  unsigned day = 0;
};

TEST_F(AgeingRun, ScanOffAgesRewritesAndDraws) {
  RunResult r = node.run("/S -d5");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, kBanner + "Read config file... OK\nReading database ..OK\nHandling database ..OK\n");
  EXPECT_EQ(node.read("1.lkd"), kept1() + kept2());
  EXPECT_EQ(node.read("2.lkd"), "");
  std::string log = kLogStart + "Deb2: 2 areas defined\n";
  // Level 5 adds the counts to this line; at level 3 it ends after the padded tag.
  log += "Deb3: area: " + padded("FIDO.SYSOP") + "     2 [  1 deleted]\n";
  log += "Deb3: area: " + padded("NET.CHAT") + "\nDeb5: new file 2.lkd for area: NET.CHAT\n";
  log += "Deb1: area: " + padded("FIDO.SYSOP") + "     2 -   0 new,   1 deleted\n";
  log += "Deb1: area: " + padded("NET.CHAT") + "     0 -   0 new,   0 deleted\n";
  log += "Result: 1 records deleted, 0 new records\n";
  EXPECT_EQ(etest::maskLogDates(node.read("etrail.log")), log);
  // 25/3 is missing because its only link, from 100/7, has aged out.
  EXPECT_EQ(node.read("1.pth"), etest::cp437("/*{\n"
                                             "  Path for FIDO.SYSOP:\n"
                                             "└──100/1\n"
                                             "   ├──100/7\n"
                                             "   └──100/12\n"));
  // The address on the area's own line replaces 100/1 as the root, which is drawn even without
  // links.
  EXPECT_EQ(node.read("2.pth"), etest::cp437("/*{\n"
                                             "  Path for NET.CHAT:\n"
                                             "└──5020/1\n"));
}

TEST_F(AgeingRun, NoDrawSwitchWritesDatabasesButNoReport) {
  RunResult r = node.run("/S /nodraw");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(node.read("1.lkd"), kept1() + kept2());
  EXPECT_FALSE(node.has("1.pth"));
  EXPECT_FALSE(node.has("2.pth"));
  EXPECT_EQ(etest::maskLogDates(node.read("etrail.log")), kLogStart + "Result: 1 records deleted, 0 new records\n");
}

// The order of the runs matters: the first removes the expired link, so the second, appending to
// the same log, counts 0 deleted.
TEST_F(AgeingRun, DebugLevelsThreeAndOne) {
  node.run("/S /N /D3");
  node.run("/S /N /D1");
  std::string log = kLogStart + "Deb2: 2 areas defined\n";
  log += "Deb3: area: " + padded("FIDO.SYSOP") + "\n";
  log += "Deb3: area: " + padded("NET.CHAT") + "\n";
  log += "Deb1: area: " + padded("FIDO.SYSOP") + "     2 -   0 new,   1 deleted\n";
  log += "Deb1: area: " + padded("NET.CHAT") + "     0 -   0 new,   0 deleted\n";
  log += "Result: 1 records deleted, 0 new records\n";
  log += kLogStart;
  log += "Deb1: area: " + padded("FIDO.SYSOP") + "     2 -   0 new,   0 deleted\n";
  log += "Deb1: area: " + padded("NET.CHAT") + "     0 -   0 new,   0 deleted\n";
  log += "Result: 0 records deleted, 0 new records\n";
  EXPECT_EQ(etest::maskLogDates(node.read("etrail.log")), log);
}

TEST_F(AgeingRun, FilesKeywordClosesAndReopensEachDatabase) {
  // Replaces the whole configuration from SetUp, its Log line included, but leaves the prepared
  // 1.lkd in place.
  node.config("Files\nAddress 100/1\nArea 1 FIDO.SYSOP 30\nArea 2 NET.CHAT 10 5020/1\n");
  RunResult r = node.run("/S /N");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(node.read("1.lkd"), kept1() + kept2());
  EXPECT_EQ(node.read("2.lkd"), "");
}

// A directory that holds the new database's name is no reason to fail:
// the database goes to another new name and is written back.
TEST_F(AgeingRun, DirectoryWithTheNewDatabasesNameIsPassedBy) {
  std::filesystem::create_directory(node / "1.lkn");
  RunResult r = node.run("/S");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(node.read("1.lkd"), kept1() + kept2());
  EXPECT_TRUE(std::filesystem::is_directory(node / "1.lkn"));
  EXPECT_FALSE(node.has("1.lkn.1"));
}

}  // namespace
