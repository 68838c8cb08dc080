#include "linkdb/database.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>

#include "driver/run.h"
#include "tests/support/file_systems.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_support.h"

namespace {

using etest::linkBytes;

constexpr unsigned kToday = 2451544;  // 1 January 2000

kDate day(unsigned number) {
  kDate d;
  d.dayNumber = number;
  return d;
}

// Loads bytes from memory as the database of an area with the given
// keepDays, into a fresh list.
int load(Area &area, const std::string &bytes, int keepDays, unsigned today = kToday) {
  // Overrides the keepDays given to the Area constructor. The list is emptied here but
  // deletedCount is not, so repeated loads into one area add up there, while the return value
  // covers this load alone.
  area.keepDays = keepDays;
  area.links.clear();
  area.dbFile = std::make_unique<etest::MemoryFile>(bytes);
  // Starts at a value no load can report, so a loadLinks that never sets it shows up in the
  // caller's comparison.
  int dropped = -1;
  EXPECT_TRUE(loadLinks(area, day(today), dropped));
  return dropped;
}

TEST(DatabaseTest, NameFollowsTheNumber) {
  EXPECT_EQ(databaseName(Area(7, "X", 1)), "7.lkd");
  EXPECT_EQ(databaseName(Area(-3, "X", 1)), "-3.lkd");
}

TEST(DatabaseTest, LoadsRecordsInFileOrder) {
  Area area(7, "AREA.SEVEN", 30);
  // The arguments follow the record order: toNet, toNode, fromNet, fromNode, day. The second
  // record uses both ends of the signed 16-bit range, which a wrong width or sign would change.
  std::string bytes = linkBytes(100, 1, 100, 7, kToday) + linkBytes(-3, 32767, -32768, 2, kToday - 1);
  EXPECT_EQ(load(area, bytes, 30), 0);
  ASSERT_EQ(area.links.size(), 2);
  Link *second = &area.links[1];
  EXPECT_EQ(second->toNet, -3);
  EXPECT_EQ(second->toNode, 32767);
  EXPECT_EQ(second->fromNet, -32768);
  EXPECT_EQ(second->fromNode, 2);
  EXPECT_EQ(second->lastSeen, kToday - 1);
}

TEST(DatabaseTest, AgeingComparesUnsigned) {
  // A record survives when today - lastSeen, taken as unsigned, is below keepDays, also taken as
  // unsigned. With 10 days, an age of 9 stays and 10 goes; a record from tomorrow has age
  // 0xFFFFFFFF and goes too. keepDays -1 becomes 0xFFFFFFFF, so 4000 days stay and only tomorrow's
  // record is dropped: the day after gives 0xFFFFFFFE, which is below the limit.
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
    SCOPED_TRACE(std::to_string(c.keepDays) + " " + std::to_string(c.lastSeen));
    Area area(7, "AREA.SEVEN", 30);
    int dropped = load(area, linkBytes(1, 2, 3, 4, c.lastSeen), c.keepDays);
    EXPECT_EQ(area.links.size(), c.survives ? 1 : 0);
    EXPECT_EQ(dropped, c.survives ? 0 : 1);
    EXPECT_EQ(area.deletedCount, dropped);
  }
}

TEST(DatabaseTest, CountersAddUpOverFilesAndAreas) {
  platform::FileSystem &files = platform::systemFileSystem();
  ::Run run(files);
  Area *first = new Area(1, "FIRST", 30);
  Area *second = new Area(2, "SECOND", 30);
  run.areas.add(first);
  run.areas.add(second);
  EXPECT_EQ(load(*first, linkBytes(1, 1, 1, 1, kToday - 40) + linkBytes(1, 1, 1, 2, kToday), 30), 1);
  // The second load drops both records, at ages 40 and 31, so first's total becomes 1 + 2 = 3.
  EXPECT_EQ(load(*first, linkBytes(1, 1, 1, 1, kToday - 40) + linkBytes(1, 1, 1, 3, kToday - 31), 30), 2);
  EXPECT_EQ(load(*second, linkBytes(1, 1, 1, 1, kToday - 30), 30), 1);
  EXPECT_EQ(first->deletedCount, 3);
  EXPECT_EQ(second->deletedCount, 1);
  EXPECT_EQ(run.totalDeleted(), 4);
}

TEST(DatabaseTest, EqualRecordsBothSurviveAndPartialTailIsIgnored) {
  Area area(7, "AREA.SEVEN", 30);
  std::string record = linkBytes(5, 6, 7, 8, kToday);
  // A record takes 12 bytes, so the 11 at the end are one short of a third. They count neither as
  // a link nor as dropped.
  EXPECT_EQ(load(area, record + record + record.substr(0, 11), 30), 0);
  EXPECT_EQ(area.links.size(), 2);
}

TEST(DatabaseTest, LoadsManyBlocksOfRecords) {
  Area area(7, "AREA.SEVEN", 30);
  std::string bytes;
  // 10000 records make 120000 bytes. Each field is offset from the index, so a record lost or
  // shifted at a block boundary shows in the spot checks: index 4096 must have fromNode 4099.
  for (int i = 0; i < 10000; i++) bytes += linkBytes(i, i + 1, i + 2, i + 3, kToday);
  load(area, bytes + "xyz", 30);
  ASSERT_EQ(area.links.size(), 10000);
  EXPECT_EQ(area.links[9999].toNet, 9999);
  EXPECT_EQ(area.links[4096].fromNode, 4099);
}

// A file that cannot tell its position, as some streams cannot.
class UntoldFile : public etest::MemoryFile {
 public:
  using MemoryFile::MemoryFile;
  long tell() override { return -1; }
};

// The list is given room for the file's records and a few new links at
// once, not grown by doubling (which would leave up to as much again
// unused); a file whose size cannot be told loads all the same.
TEST(DatabaseTest, ListHoldsNoMoreRoomThanTheRecordsNeed) {
  std::string bytes;
  for (int i = 0; i < 5000; i++) bytes += linkBytes(i, 1, 2, 3, kToday);
  for (bool told : {true, false}) {
    SCOPED_TRACE(told ? "size told" : "size not told");
    Area area(7, "AREA.SEVEN", 30);
    if (told) {
      area.dbFile = std::make_unique<etest::MemoryFile>(bytes + "xyz");
    } else {
      area.dbFile = std::make_unique<UntoldFile>(bytes + "xyz");
    }
    int dropped = -1;
    ASSERT_TRUE(loadLinks(area, day(kToday), dropped));
    ASSERT_EQ(area.links.size(), 5000);
    EXPECT_EQ(area.links[4999].toNet, 4999);
    if (told) {
      EXPECT_GT(area.links.capacity(), 5000);
      EXPECT_LE(area.links.capacity(), 5000 + 5000 / 8 + 64);
    }
  }
}

// Writing back: the database in the scratch directory, opened as the
// driver opens it.
class WriteTest : public etest::InScratchDir {
 protected:
  // Loads the file 7.lkd, which holds bytes, through files.
  void loadFile(const std::string &bytes, platform::FileSystem &files = platform::systemFileSystem()) {
    // The file must exist before the open, since "r+b" does not create one. It is written
    // directly, not through files, so an injected fault cannot touch the setup.
    etest::writeFile("7.lkd", bytes);
    area.links.clear();
    area.dbFile = files.open("7.lkd", "r+b");
    ASSERT_TRUE(area.dbFile);
    int dropped = 0;
    ASSERT_TRUE(loadLinks(area, day(kToday), dropped));
    // Loading leaves the position behind the data read; the tests hand the file to writeLinks
    // rewound.
    ASSERT_TRUE(area.dbFile->seek(0, SEEK_SET));
  }

  Area area{7, "AREA.SEVEN", 30};
};

TEST_F(WriteTest, ReplacesTheWholeFileInListOrder) {
  loadFile(linkBytes(9, 9, 9, 9, kToday) + "tail");
  area.links.push_back(Link{-1, 2, 300, -400, 0x01020304});
  ASSERT_TRUE(writeLinks(area, platform::systemFileSystem()));
  EXPECT_FALSE(area.dbFile);
  // Fields are stored little-endian, 16 bits for each address part and 32 for the day: 2451544 is
  // 0x00256858, hence 58 68 25 00, and -400 is 0xFE70, hence 70 FE. The explicit lengths keep the
  // zero bytes, at which a plain C string would end.
  EXPECT_EQ(etest::readFile("7.lkd"), std::string("\x09\x00\x09\x00\x09\x00\x09\x00", 8) +
                                          std::string("\x58\x68\x25\x00", 4) +
                                          std::string("\xFF\xFF\x02\x00\x2C\x01\x70\xFE\x04\x03\x02\x01", 12));
  EXPECT_FALSE(etest::fileExists("7.lkn"));
}

TEST_F(WriteTest, EmptyListLeavesAnEmptyFile) {
  loadFile(linkBytes(1, 2, 3, 4, kToday - 100));
  ASSERT_TRUE(writeLinks(area, platform::systemFileSystem()));
  EXPECT_EQ(etest::readFile("7.lkd"), "");
}

// Closed after loading (the Files setting): written all the same.
TEST_F(WriteTest, WritesWithTheDatabaseClosed) {
  loadFile(linkBytes(1, 2, 3, 4, kToday));
  // writeLinks must accept a null dbFile and find the database by its name.
  area.dbFile.reset();
  area.links.push_back(Link{5, 6, 7, 8, kToday});
  ASSERT_TRUE(writeLinks(area, platform::systemFileSystem()));
  EXPECT_EQ(etest::readFile("7.lkd"), linkBytes(1, 2, 3, 4, kToday) + linkBytes(5, 6, 7, 8, kToday));
}

// Whatever holds the new file's name, left over or planted, the database
// is written all the same, and a foreign entry that cannot be removed is
// left alone.
TEST_F(WriteTest, EntryWithTheNewFilesNameDoesNotStopTheWrite) {
  const std::string fresh = linkBytes(1, 2, 3, 4, kToday) + linkBytes(5, 6, 7, 8, kToday);
  const struct {
    const char *name;
    bool directory;
  } cases[] = {{"a leftover file", false}, {"a directory", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The error code overload keeps a failed removal from throwing.
    std::error_code ec;
    std::filesystem::remove_all("7.lkn", ec);
    if (c.directory)
      ASSERT_TRUE(std::filesystem::create_directory("7.lkn"));
    else
      etest::writeFile("7.lkn", "left over by a killed run");
    loadFile(linkBytes(1, 2, 3, 4, kToday));
    area.links.push_back(Link{5, 6, 7, 8, kToday});
    EXPECT_TRUE(writeLinks(area, platform::systemFileSystem()));
    EXPECT_EQ(etest::readFile("7.lkd"), fresh);
    // The leftover file is gone after the write, while the directory is still there.
    EXPECT_EQ(std::filesystem::is_directory("7.lkn"), c.directory);
    EXPECT_EQ(etest::fileExists("7.lkn"), c.directory);
    EXPECT_FALSE(etest::fileExists("7.lkn.1"));
  }
}

// A full disk, a sync that fails and a replace that fails: the old
// database stays as it was, byte for byte, and no new file is left behind.
// The list spans two write blocks, so that a failing second write follows
// one that succeeded.
TEST_F(WriteTest, FailureKeepsTheOldDatabaseAndLeavesNoNewFile) {
  const struct {
    const char *name;
    etest::FileOp op;
    int nth;
    int error;
    const char *suffix;
  } cases[] = {
      {"no space for the second block", etest::FileOp::kWrite, 2, ENOSPC, "7.lkn"},
      {"sync of the new file fails", etest::FileOp::kSync, 1, EIO, "7.lkn"},
      {"replace fails", etest::FileOp::kReplace, 1, EIO, "7.lkd"},
  };
  std::string old;
  for (int i = 0; i < 100; i++) old += linkBytes(i, 1, i, 2, kToday - 1);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    etest::FaultFileSystem files;
    loadFile(old, files);
    for (int i = 0; i < 5000; i++) area.links.push_back(Link{static_cast<std::int16_t>(i), 3, 4, 5, kToday});
    // Armed only after loading, so the fault falls into writeLinks.
    files.fail(c.op, c.nth, c.error, c.suffix);
    EXPECT_FALSE(writeLinks(area, files));
    EXPECT_EQ(files.injected(), 1);
    // The database is closed on failure as well as on success.
    EXPECT_FALSE(area.dbFile);
    // Compared as a plain condition, so a mismatch does not print 1200 raw bytes.
    EXPECT_TRUE(etest::readFile("7.lkd") == old);
    EXPECT_FALSE(etest::fileExists("7.lkn"));
  }
}

#ifndef _WIN32
TEST_F(WriteTest, KeepsThePermissionBits) {
  loadFile("");
  // Set on the existing file, so the bits can only reach the rewritten one if writeLinks carries
  // them over.
  ASSERT_EQ(chmod("7.lkd", 0640), 0);
  area.links.push_back(Link{5, 6, 7, 8, kToday});
  ASSERT_TRUE(writeLinks(area, platform::systemFileSystem()));
  struct stat st {};
  ASSERT_EQ(stat("7.lkd", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // One 12-byte record proves that the file was really rewritten and not just left with its old
  // mode.
  EXPECT_EQ(etest::readFile("7.lkd").size(), 12u);
}
#endif  // chmod and permission bits are POSIX

}  // namespace

namespace {

// A read error is no end of the file: loading says so, with the records
// read before it in the list.
TEST_F(WriteTest, ReadErrorIsReportedNotTakenAsTheEnd) {
  std::string bytes;
  for (int r = 0; r < 5000; r++) bytes += linkBytes(1, r, 2, r, kToday);
  etest::writeFile("7.lkd", bytes);
  etest::FaultFileSystem files;
  // The first read succeeds and the second fails, so the error comes after data has already
  // arrived.
  files.fail(etest::FileOp::kRead, 2, EIO, "7.lkd");
  area.links.clear();
  area.dbFile = files.open("7.lkd", "r+b");
  ASSERT_TRUE(area.dbFile);
  int dropped = -1;
  EXPECT_FALSE(loadLinks(area, day(kToday), dropped));
  EXPECT_EQ(files.injected(), 1);
  // The count is set even when loading fails: it leaves -1 and is 0, as no record here is old
  // enough to drop.
  EXPECT_EQ(dropped, 0);
  EXPECT_LT(area.links.size(), 5000);
}

}  // namespace
