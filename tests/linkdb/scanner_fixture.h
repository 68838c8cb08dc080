// The packet scanner's test fixture: a run whose packet directory is a
// scratch directory, on a pinned clock, and the helpers its tests share.
#ifndef ETRAIL_TESTS_LINKDB_SCANNER_FIXTURE_H
#define ETRAIL_TESTS_LINKDB_SCANNER_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "linkdb/harvest.h"
#include "driver/run.h"
#include "driver/packet_scan.h"
#include "platform/platform.h"
#include "tests/support/file_systems.h"
#include "tests/support/packet_writer.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_support.h"

namespace scantest {

namespace fs = std::filesystem;
using etest::PackedMessage;
using etest::PacketWriter;
using etest::textMode;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// The run's clock: noon UTC on 14 July 2017, the same date in nearly every
// time zone and far from the day the tests run, so that a scan that asked
// the system's clock would stamp other days.
constexpr std::time_t kPinnedTime = 1500033600;
constexpr std::uint32_t kPinnedDay = 2457948;

inline std::string linkText(const Link &l) {
  return std::to_string(l.fromNet) + "/" + std::to_string(l.fromNode) + ">" + std::to_string(l.toNet) + "/" +
         std::to_string(l.toNode);
}

inline std::string incorrect(const std::string &path) { return "Incorrect packet file (or version): " + path + "\n"; }
inline std::string unread(const std::string &path) { return "Can not read file " + path + "\n"; }

// A packet from 2:100/7 to 2:100/1 as a type 2+ tosser writes it.
inline PacketWriter packet() {
  PacketWriter w;
  w.header.origNet = 100;
  w.header.origNode = 7;
  w.header.destNet = 100;
  w.header.destNode = 1;
  w.header.origZone = 2;
  w.header.destZone = 2;
  w.header.fill = etest::typeTwoPlusFill(2, 2, 0, 0);
  return w;
}

// A message with the given text: netmail unless the text begins "AREA:".
inline PackedMessage message(const std::string &text) {
  PackedMessage m;
  m.text = text;
  return m;
}

// The system's files, on the pinned clock from the start, so that the run
// made on them takes its day from it.
struct PinnedFiles : etest::FaultFileSystem {
  PinnedFiles() { pinClock(kPinnedTime); }
};

// A run whose packet directory is the scratch directory.
class ScannerTest : public etest::InScratchDir {
 protected:
  void SetUp() override {
    InScratchDir::SetUp();
    run.settings.packetDir = root();
  }

  Area &addArea(int number, const char *tag, int keepDays = 30) {
    Area *a = new Area(number, tag, keepDays);
    a->links.clear();
    run.areas.add(a);
    return *a;
  }

  // A packet's path as the scanner builds it from the packet directory.
  std::string packetPath(const std::string &name) const { return root() + platform::kDirSeparator + name; }

  void put(const std::string &name, const std::string &bytes) { etest::writeFile(packetPath(name), bytes); }

  // The packet names in the order in which the directory search gives
  // them: sorted on POSIX, as the file system lists them elsewhere.
  std::vector<std::string> listing() {
    std::vector<std::string> names;
    files.list(packetPath("*.pkt"), names);
    return names;
  }

  // A fresh, empty log without the start stamp.
  void openLog() {
    run.logFile.reset();
    std::error_code ec;
    fs::remove(logName(), ec);
    run.logFile = std::make_unique<Log>(files, logName().c_str(), 0, nullptr);
  }
  std::string logName() const { return packetPath("etrail.log"); }
  std::string logText() const { return etest::readFile(logName()); }

  struct Output {
    std::string out;
    std::string err;
  };
  Output scan() {
    CaptureStdout();
    CaptureStderr();
    scanPackets(run);
    Output o;
    o.err = GetCapturedStderr();
    o.out = GetCapturedStdout();
    return o;
  }

  static std::vector<std::string> links(const Area &area) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < area.links.size(); i++) out.push_back(linkText(area.links[i]));
    return out;
  }

  static void clearLinks(Area &area) {
    area.links.clear();
    area.newCount = 0;
  }

  PinnedFiles files;
  ::Run run{files};  // "::": gtest's Test has a Run of its own
};

}  // namespace scantest

#endif
