#include "linkdb/database.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "lib/filename.h"
#include "tests/support/run_settings.h"
#include "tests/support/test_support.h"

namespace {

using etest::linkBytes;

constexpr unsigned kToday = 2451544;  // 1 January 2000

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    etest::resetRunSettings();
    today.dayNumber = kToday;
  }
  void TearDown() override {
    delete area.links;
    delete[] area.tag;
    etest::resetRunSettings();
  }

  // Loads bytes as the database of an area with the given keepDays.
  int load(const std::string &bytes, int keepDays) {
    etest::writeFile(dir / "7.lkd", bytes);
    area.keepDays = keepDays;
    delete area.links;
    area.links = new tArray<Link>(32);
    area.dbFile = std::fopen((dir / "7.lkd").c_str(), "r+b");
    int dropped = loadLinks(area);
    std::fclose(area.dbFile);
    area.dbFile = nullptr;
    return dropped;
  }

  etest::TempDir dir;
  cDir inDir{dir.path().c_str()};
  Area area{7, "AREA.SEVEN", 30, nullptr};
};

TEST_F(DatabaseTest, NameFollowsTheNumber) {
  EXPECT_EQ(databaseName(area), "7.lkd");
  Area negative(-3, "X", 1, nullptr);
  EXPECT_EQ(databaseName(negative), "-3.lkd");
  delete[] negative.tag;
}

TEST_F(DatabaseTest, LoadsRecordsInFileOrder) {
  std::string bytes = linkBytes(100, 1, 100, 7, kToday) + linkBytes(-3, 32767, -32768, 2, kToday - 1);
  EXPECT_EQ(load(bytes, 30), 0);
  ASSERT_EQ(area.links->count, 2);
  Link *second = (*area.links)[1];
  EXPECT_EQ(second->toNet, -3);
  EXPECT_EQ(second->toNode, 32767);
  EXPECT_EQ(second->fromNet, -32768);
  EXPECT_EQ(second->fromNode, 2);
  EXPECT_EQ(second->lastSeen, kToday - 1);
}

TEST_F(DatabaseTest, AgeingComparesUnsigned) {
  const struct {
    int keepDays;
    unsigned lastSeen;
    bool survives;
  } cases[] = {
      {0, kToday, false},      {0, kToday - 5, false},   {0, kToday + 1, false},  {10, kToday, true},
      {10, kToday - 9, true},  {10, kToday - 10, false}, {10, kToday + 1, false}, {-1, kToday - 4000, true},
      {-1, kToday + 1, false}, {-1, kToday + 2, true},   {-5, kToday + 5, false}, {-5, kToday + 6, true},
      {1, 0, false},           {30, 0xFFFFFFFFu, false},
  };
  for (const auto &c : cases) {
    totalDeleted = 0;
    area.deletedCount = 0;
    int dropped = load(linkBytes(1, 2, 3, 4, c.lastSeen), c.keepDays);
    EXPECT_EQ(area.links->count, c.survives ? 1 : 0) << c.keepDays << " " << c.lastSeen;
    EXPECT_EQ(dropped, c.survives ? 0 : 1);
    EXPECT_EQ(area.deletedCount, dropped);
    EXPECT_EQ(totalDeleted, dropped);
  }
}

TEST_F(DatabaseTest, CountersAddUpOverFiles) {
  load(linkBytes(1, 1, 1, 1, kToday - 40) + linkBytes(1, 1, 1, 2, kToday), 30);
  load(linkBytes(1, 1, 1, 1, kToday - 40) + linkBytes(1, 1, 1, 3, kToday - 31), 30);
  EXPECT_EQ(area.deletedCount, 3);
  EXPECT_EQ(totalDeleted, 3);
}

TEST_F(DatabaseTest, EqualRecordsBothSurviveAndPartialTailIsIgnored) {
  std::string record = linkBytes(5, 6, 7, 8, kToday);
  EXPECT_EQ(load(record + record + record.substr(0, 11), 30), 0);
  EXPECT_EQ(area.links->count, 2);
}

TEST_F(DatabaseTest, LoadsManyBlocksOfRecords) {
  std::string bytes;
  for (int i = 0; i < 10000; i++) bytes += linkBytes(i, i + 1, i + 2, i + 3, kToday);
  load(bytes + "xyz", 30);
  ASSERT_EQ(area.links->count, 10000);
  EXPECT_EQ((*area.links)[9999]->toNet, 9999);
  EXPECT_EQ((*area.links)[4096]->fromNode, 4099);
}

TEST_F(DatabaseTest, WriteReplacesTheWholeFileInListOrder) {
  load(linkBytes(9, 9, 9, 9, kToday) + "tail", 30);
  area.links->add(new Link{-1, 2, 300, -400, 0x01020304});
  area.dbFile = std::fopen("7.lkd", "r+b");
  ASSERT_TRUE(writeLinks(area));
  EXPECT_EQ(etest::readFile("7.lkd"), std::string("\x09\x00\x09\x00\x09\x00\x09\x00", 8) +
                                          std::string("\x58\x68\x25\x00", 4) +
                                          std::string("\xFF\xFF\x02\x00\x2C\x01\x70\xFE\x04\x03\x02\x01", 12));
  EXPECT_FALSE(etest::fileExists("7.lkn"));
}

TEST_F(DatabaseTest, EmptyListLeavesAnEmptyFile) {
  load(linkBytes(1, 2, 3, 4, kToday - 100), 30);
  area.dbFile = std::fopen("7.lkd", "r+b");
  ASSERT_TRUE(writeLinks(area));
  EXPECT_EQ(etest::readFile("7.lkd"), "");
}

TEST_F(DatabaseTest, FailedWriteKeepsTheOldDatabase) {
  std::string old = linkBytes(1, 2, 3, 4, kToday);
  load(old, 30);
  area.links->add(new Link{5, 6, 7, 8, kToday});
  ASSERT_TRUE(std::filesystem::create_directory("7.lkn"));  // the new file cannot be created
  area.dbFile = std::fopen("7.lkd", "r+b");
  EXPECT_FALSE(writeLinks(area));
  EXPECT_EQ(etest::readFile("7.lkd"), old);
}

#ifndef _WIN32
TEST_F(DatabaseTest, WriteKeepsThePermissionBits) {
  load("", 30);
  ASSERT_EQ(chmod("7.lkd", 0640), 0);
  area.links->add(new Link{5, 6, 7, 8, kToday});
  area.dbFile = std::fopen("7.lkd", "r+b");
  ASSERT_TRUE(writeLinks(area));
  struct stat st {};
  ASSERT_EQ(stat("7.lkd", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(etest::readFile("7.lkd").size(), 12u);
}
#endif  // chmod and permission bits are POSIX

}  // namespace
