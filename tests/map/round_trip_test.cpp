// The links, roots and loops an export names, stored again, give the same
// export.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "lib/bytes.h"
#include "linkdb/loop_file.h"
#include "map/export_reader.h"
#include "tests/support/file_systems.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_support.h"

namespace {

// 22 December 2026, 12:00:00 UTC: the day the fixture was made.
constexpr std::time_t kNow = 1797940800;

// The 12-byte database records of an export's area.
std::string records(const ExportArea &area) {
  std::string bytes;
  for (const ExportLink &l : area.links) {
    // l.to and l.from each pack two 16-bit halves into one number. The upper half is written
    // first, so an upper half of 100 and a lower half of 7 become the words 100 and 7.
    unsigned char r[12];
    put16(r, static_cast<std::uint16_t>(l.to >> 16));
    put16(r + 2, static_cast<std::uint16_t>(l.to));
    put16(r + 4, static_cast<std::uint16_t>(l.from >> 16));
    put16(r + 6, static_cast<std::uint16_t>(l.from));
    put32(r + 8, l.day);
    // The length is passed because a record can hold zero bytes, which would end a plain C string.
    bytes.append(reinterpret_cast<const char *>(r), 12);
  }
  return bytes;
}

class RoundTrip : public etest::InScratchDir {};

TEST_F(RoundTrip, StoredAgainTheLinksGiveTheSameExport) {
  etest::useUtcLocalTime();
  const std::string fixture = etest::readFile(std::string(ETRAIL_SOURCE_DIR) + "/tests/data/export/node.txt");
  Export e;
  std::vector<std::string> messages;
  ASSERT_EQ(readExportText("node.txt", fixture, e, messages), ReadOutcome::kWhole);
  std::string config = "Address 100/7.1\nZone 2\n";
  // Area i of the export becomes area i + 1 of the configuration, and the same number names its
  // files: the first has the line Area 1, the file 1.lkd and, when it has loops, 1.lkp.
  for (std::size_t i = 0; i < e.areas.size(); i++) {
    const ExportArea &area = e.areas[i];
    config += "Area " + std::to_string(i + 1) + " " + area.tag + " 30";
    if (area.hasRoot) config += " " + std::to_string(area.root.net) + "/" + std::to_string(area.root.node);
    config += "\n";
    etest::writeFile(at(std::to_string(i + 1) + ".lkd"), records(area));
    std::vector<StoredLoop> loops;
    for (const ExportLoop &l : area.loops) loops.push_back(StoredLoop{l.systems, l.day, 1});
    if (!loops.empty()) etest::writeFile(at(std::to_string(i + 1) + ".lkp"), loopBytes(loops));
  }
  etest::writeFile(at("etrail.cfg"), config);
  etest::FaultFileSystem files;
  // The pinned clock keeps the output from depending on the day the test runs.
  files.pinClock(kNow);
  std::string program = at("etrail"), option = "--export", target = "-";
  // argv points into the three strings, so they have to outlive the call of runEtrail.
  std::vector<char *> argv{&program[0], &option[0], &target[0]};
  ::testing::internal::CaptureStdout();
  int status = runEtrail(3, argv.data(), files, program);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, fixture);
}

}  // namespace
