/*
 * Checks the loop file from its bytes up to the disk: the layout in both directions, what the
 * parser refuses, how a scan's loops join the kept ones, and how loading ages them and writing
 * replaces the file. kTwoLoops and twoLoops() hold the same two loops as bytes and as records, in
 * the same order, so a change to one needs the same change to the other.
 */
#include "linkdb/loop_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/file_systems.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_support.h"

namespace {

constexpr std::uint32_t kToday = 2457948;  // 14 July 2017

// The net fills the high 16 bits and the node the low 16. Going through uint16_t keeps a negative
// number from spreading its sign over the other half: sys(-1, 5) is 0xFFFF0005.
std::uint32_t sys(int net, int node) {
  return static_cast<std::uint32_t>(static_cast<std::uint16_t>(net)) << 16 | static_cast<std::uint16_t>(node);
}

kDate day(std::uint32_t number) {
  kDate d;
  d.dayNumber = number;
  return d;
}

// 100/7 100/12 100/7, last seen 14 July 2017 (day 2457948 = 0x0025815C) by 3
// messages, and -1/5 -32768/32767 100/1 -1/5 by one, a day earlier.
const std::string kTwoLoops = std::string("ETLP\x01\x00\x02\x00", 8) +
                              std::string("\x5C\x81\x25\x00\x03\x00\x00\x00\x03\x00", 10) +
                              std::string("\x64\x00\x07\x00\x64\x00\x0C\x00\x64\x00\x07\x00", 12) +
                              std::string("\x5B\x81\x25\x00\x01\x00\x00\x00\x04\x00", 10) +
                              std::string("\xFF\xFF\x05\x00\x00\x80\xFF\x7F\x64\x00\x01\x00\xFF\xFF\x05\x00", 16);

std::vector<StoredLoop> twoLoops() {
  return {StoredLoop{{sys(100, 7), sys(100, 12), sys(100, 7)}, kToday, 3},
          StoredLoop{{sys(-1, 5), sys(-32768, 32767), sys(100, 1), sys(-1, 5)}, kToday - 1, 1}};
}

// The length is passed along because the bytes hold zeros, which would end a C string early.
bool parse(const std::string &bytes, std::vector<StoredLoop> &loops) {
  return parseLoops(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), loops);
}

TEST(LoopFileTest, BytesAreAsDocumentedBothWays) {
  EXPECT_EQ(loopFileName(Area(-3, "X", 1)), "-3.lkp");
  EXPECT_EQ(loopBytes(twoLoops()), kTwoLoops);
  EXPECT_EQ(loopFileSize(twoLoops()), kTwoLoops.size());
  EXPECT_EQ(loopFileSize({}), kLoopHeaderSize);
  std::vector<StoredLoop> loops;
  ASSERT_TRUE(parse(kTwoLoops, loops));
  ASSERT_EQ(loops.size(), 2u);
  EXPECT_EQ(loops[1].systems, twoLoops()[1].systems);
  EXPECT_EQ(loops[1].lastSeen, kToday - 1);
  EXPECT_EQ(loops[0].messages, 3u);
  // loops still holds two entries here, so this also shows that a parse replaces the old contents.
  ASSERT_TRUE(parse(loopBytes({}), loops));
  EXPECT_TRUE(loops.empty());
}

TEST(LoopFileTest, ReadingIsStrict) {
  std::string loop = std::string("\x5C\x81\x25\x00\x01\x00\x00\x00", 8);
  // The count goes in as one char with a zero high byte, enough for the small counts used here.
  auto head = [](int count) { return std::string("ETLP\x01\x00", 6) + char(count) + '\0'; };
  auto systems = [](std::vector<std::uint32_t> list) {
    std::string out(1, static_cast<char>(list.size()));
    out += '\0';
    // The net comes before the node, each low byte first: sys(1, 2), 0x00010002, gives 01 00 02
    // 00.
    for (std::uint32_t s : list)
      out += std::string{char(s >> 16 & 0xFF), char(s >> 24), char(s & 0xFF), char(s >> 8 & 0xFF)};
    return out;
  };
  const std::string aba = systems({sys(1, 1), sys(1, 2), sys(1, 1)});
  const struct {
    const char *name;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"another magic", "ETLQ" + kTwoLoops.substr(4)},
      {"version 2", std::string("ETLP\x02\x00\x02\x00", 8) + kTwoLoops.substr(8)},
      {"a loop fewer than counted", head(2) + loop + aba},
      {"bytes after the last loop", kTwoLoops + "x"},
      {"cut inside a loop", kTwoLoops.substr(0, kTwoLoops.size() - 1)},
      {"one system", head(1) + loop + systems({sys(1, 1)})},
      {"two systems, the first not again", head(1) + loop + systems({sys(1, 1), sys(1, 2)})},
      {"the last is not the first", head(1) + loop + systems({sys(1, 1), sys(1, 2), sys(1, 3)})},
      {"a system twice in a row", head(1) + loop + systems({sys(1, 1), sys(1, 2), sys(1, 2), sys(1, 1)})},
      {"no message", head(1) + std::string("\x5C\x81\x25\x00\x00\x00\x00\x00", 8) + aba},
      {"one loop twice, begun elsewhere", head(2) + loop + aba + loop + systems({sys(1, 2), sys(1, 1), sys(1, 2)})},
      {"more loops than kept", std::string("ETLP\x01\x00\xE9\x03", 8)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Filled beforehand, so that the check below proves a refused parse empties the list.
    std::vector<StoredLoop> loops = twoLoops();
    EXPECT_FALSE(parse(c.bytes, loops));
    EXPECT_TRUE(loops.empty());
  }
  // The same pieces make a file that is accepted, so the refusals above come from what each case
  // changes.
  std::vector<StoredLoop> loops;
  EXPECT_TRUE(parse(head(1) + loop + aba, loops));
}

// A loop seen again, however begun, is the one kept, with today's day and
// its messages added; a new one comes after the known ones.
TEST(LoopFileTest, KeptLoopsTakeTheScansLoops) {
  Area area(1, "A", 30);
  area.loops = twoLoops();
  area.loops[0].lastSeen = kToday - 20;
  std::vector<LoopRecorder::Loop> seen(2);
  // The first kept loop, 100/7 100/12 100/7, begun at its other system; its 3 messages and these 2
  // make 5.
  seen[0].systems = {sys(100, 12), sys(100, 7), sys(100, 12)};
  seen[0].messages = 2;
  seen[1].systems = {sys(100, 7), sys(100, 1), sys(100, 7)};
  seen[1].messages = 1;
  keepLoops(area, &seen, kToday + 1);
  ASSERT_EQ(area.loops.size(), 3u);
  EXPECT_EQ(area.loops[0].systems, twoLoops()[0].systems);
  EXPECT_EQ(area.loops[0].lastSeen, kToday + 1);
  EXPECT_EQ(area.loops[0].messages, 5u);
  // A kept loop that the scan did not meet keeps its own day.
  EXPECT_EQ(area.loops[1].lastSeen, kToday - 1);
  EXPECT_EQ(area.loops[2].systems, seen[1].systems);
  EXPECT_EQ(area.loops[2].lastSeen, kToday + 1);
  // Null stands for no loops from the scan and leaves the list as it was.
  keepLoops(area, nullptr, kToday + 1);
  EXPECT_EQ(area.loops.size(), 3u);
}

class LoopFileOnDisk : public etest::InScratchDir {
 protected:
  etest::FaultFileSystem files;
};

// Loops age by the area's days as links do; a file that is not read whole
// is never written over.
TEST_F(LoopFileOnDisk, LoadAgesWritesBackAndKeepsWhatItCannotRead) {
  // With 2 days, a loop goes once it is 2 days old: on kToday + 1 the second loop, last seen on
  // kToday - 1, is dropped and the first stays until kToday + 2.
  Area area(5, "A", 2);
  // A missing file is no failure, but it leaves loopsLoaded false, and the write after it creates
  // nothing.
  EXPECT_TRUE(loadLoops(area, files, day(kToday + 1)));
  EXPECT_FALSE(area.loopsLoaded);
  EXPECT_TRUE(writeLoops(area, files));
  EXPECT_FALSE(etest::fileExists("5.lkp"));

  etest::writeFile("5.lkp", kTwoLoops);
  ASSERT_TRUE(loadLoops(area, files, day(kToday + 1)));
  ASSERT_EQ(area.loops.size(), 1u);
  EXPECT_EQ(area.loops[0].systems, twoLoops()[0].systems);
  EXPECT_TRUE(writeLoops(area, files));
  EXPECT_EQ(etest::readFile("5.lkp"), loopBytes({twoLoops()[0]}));
  ASSERT_TRUE(loadLoops(area, files, day(kToday + 2)));
  EXPECT_TRUE(area.loops.empty());
  // An empty list is still written, as a bare header, and the file is not removed.
  EXPECT_TRUE(writeLoops(area, files));
  EXPECT_EQ(etest::readFile("5.lkp"), loopBytes({}));
  EXPECT_FALSE(etest::fileExists("5.lpn"));

  const std::string bad = kTwoLoops + "x";
  etest::writeFile("5.lkp", bad);
  EXPECT_FALSE(loadLoops(area, files, day(kToday)));
  EXPECT_TRUE(area.loopsUnread);
  std::vector<LoopRecorder::Loop> seen(1);
  seen[0].systems = {sys(1, 1), sys(1, 2), sys(1, 1)};
  seen[0].messages = 1;
  // Even with a new loop to keep, loopsUnread makes writeLoops report success and leave the
  // unreadable file byte for byte.
  keepLoops(area, &seen, kToday);
  EXPECT_TRUE(writeLoops(area, files));
  EXPECT_EQ(etest::readFile("5.lkp"), bad);
}

TEST_F(LoopFileOnDisk, AFailedWriteKeepsTheOldFile) {
  Area area(5, "A", 30);
  etest::writeFile("5.lkp", kTwoLoops);
  ASSERT_TRUE(loadLoops(area, files, day(kToday)));
  // The list must differ from the file, or an overwritten file would look the same as a kept one.
  area.loops.pop_back();
  // New bytes go to 5.lpn first, so a full disk there leaves 5.lkp whole; the partial file must be
  // gone afterwards.
  files.fail(etest::FileOp::kWrite, 1, ENOSPC, "5.lpn");
  EXPECT_FALSE(writeLoops(area, files));
  EXPECT_EQ(etest::readFile("5.lkp"), kTwoLoops);
  EXPECT_FALSE(etest::fileExists("5.lpn"));
}

}  // namespace
