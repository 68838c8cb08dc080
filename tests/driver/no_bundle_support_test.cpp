// A build that reads no bundle (the Windows build, or ETRAIL_BUNDLES=OFF):
// with Bundles Yes it says so once, on standard error and in the log, and
// reads the packet files exactly as with Bundles No; --check names it as a
// finding. The whole program runs in-process on a node directory of the
// test's own whose inbound holds a packet and real ZIP bundles of other
// packets, so that a bundle read by mistake shows in the database.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "linkdb/bundle.h"
#include "platform/platform.h"
#include "tests/driver/captured_run.h"
#include "tests/support/cp437.h"
#include "tests/support/file_systems.h"
#include "tests/support/packet_writer.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// 22 December 2026, 12:00:00 UTC; 1 January 2000 is day 2451544.
constexpr std::time_t kNow = 1797940800;
constexpr unsigned kToday = 2451544 + (kNow - 946684800) / 86400;
const char kStamp[] = "22 Dec 26  12:00:00";
const char kSaid[] = "bundles are not supported by this build\n";

// A ZIP made by zip(1) of the real packets 0000000a.pkt and 0000000b.pkt
// (ETR.TEST, links 25/3 > 100/7 and 25/3 > 25/9), under the bundle names
// a mailer gives and under a .zip name.
const char *const kBundleNames[] = {"0019000a.mo0", "0019000A.TU1", "MAIL.ZIP"};

using etest::Outcome;

class NoBundleSupport : public etest::InScratchDir {
 protected:
  void SetUp() override {
    // Built into a test program only where the build reads no bundle
    // (tests/driver/CMakeLists.txt): anything else is a fault of the build.
    ASSERT_FALSE(Bundle::supported()) << "this test program must be linked with the reader of no bundle";
    etest::InScratchDir::SetUp();
    etest::useUtcLocalTime();
    etest::setEnvironment("ETRAIL_CONFIG", nullptr);
    files.pinClock(kNow);
  }

  // A node directory holding the configuration, a packet and the bundles
  // in its inbound.
  void makeNode(const std::string &name, const std::string &config) {
    node = at(name);
    fs::create_directories(fs::path(node) / "in");
    etest::PacketWriter packet;
    packet.addEcho("ETR.TEST", {"100/2 100/1"});
    put("in/mail.pkt", packet.bytes());
    for (const char *bundle : kBundleNames) put(std::string("in/") + bundle, etest::readFile(ETRAIL_UNREAD_BUNDLE));
    put("etrail.CFG", config);
  }
  std::string inNode(const std::string &name) const { return node + platform::kDirSeparator + name; }
  void put(const std::string &name, const std::string &bytes) const { etest::writeFile(inNode(name), bytes); }

  std::map<std::string, std::string> nodeFiles() const { return etest::nodeFiles(node); }

  Outcome run(std::vector<std::string> args = {}) {
    return etest::capturedRun(inNode("etrail.exe"), std::move(args), files);
  }

  etest::FaultFileSystem files;
  std::string node;
};

const char kConfig[] = "Log etrail.log\nPktPath in\nKillPkt Yes\nAddress 100/1\nArea 1 ETR.TEST 30\n";

// Bundles Yes, however often it is set, costs one message and changes no
// other byte: the packet file is read and deleted, the bundles stay as
// they were, the database holds the packet's link alone, the status is 0.
TEST_F(NoBundleSupport, BundlesYesReadsThePacketFilesAsBundlesNo) {
  makeNode("without", kConfig);
  const Outcome without = run({"/D7"});
  const std::map<std::string, std::string> withoutFiles = nodeFiles();
  EXPECT_EQ(without.status, 0);
  EXPECT_EQ(without.err, "");
  EXPECT_EQ(withoutFiles.count("in/mail.pkt"), 0u) << "read whole, killed";
  EXPECT_EQ(withoutFiles.at("1.lkd"), etest::linkBytes(100, 1, 100, 2, kToday));
  const std::string start = etest::textMode(etest::cp437("\n■ ") + kStamp + "\n");
  const std::string &withoutLog = withoutFiles.at("etrail.log");
  ASSERT_EQ(withoutLog.substr(0, start.size()), start);

  const char *const settings[] = {"Bundles Yes\n", "Bundles Yes\nBundles No\nBundles Yes\n"};
  int n = 0;
  for (const char *lines : settings) {
    SCOPED_TRACE(lines);
    makeNode("with" + std::to_string(n++), lines + std::string(kConfig));
    const Outcome with = run({"/D7"});
    EXPECT_EQ(with.status, 0);
    EXPECT_EQ(with.out, without.out);
    EXPECT_EQ(with.err, kSaid);
    std::map<std::string, std::string> files = nodeFiles();
    EXPECT_EQ(files.at("etrail.log"), start + etest::textMode(kSaid) + withoutLog.substr(start.size()));
    const std::string bundleBytes = etest::readFile(ETRAIL_UNREAD_BUNDLE);
    for (const char *bundle : kBundleNames) EXPECT_EQ(files.at(std::string("in/") + bundle), bundleBytes) << bundle;
    files.erase("etrail.log");
    files.erase("etrail.CFG");
    std::map<std::string, std::string> expected = withoutFiles;
    expected.erase("etrail.log");
    expected.erase("etrail.CFG");
    EXPECT_EQ(files, expected);
  }
}

// --check names Bundles Yes, by its line, as something found (status 1),
// says nothing on standard error and touches no file.
TEST_F(NoBundleSupport, CheckNamesBundlesYesAsAFinding) {
  const std::string finding = ": Bundles Yes: bundles are not supported by this build, only the packet files are read\n";
  const struct {
    std::string config;
    int status;
    std::string found;
  } cases[] = {
      {kConfig, 0, ""},
      {kConfig + std::string("Bundles No\n"), 0, ""},
      {"Bundles Yes\n" + std::string(kConfig), 1, ":1" + finding},
      {kConfig + std::string("Bundles Yes\n"), 1, ":6" + finding},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.config);
    makeNode("node" + std::to_string(n++), c.config);
    const std::map<std::string, std::string> before = nodeFiles();
    const Outcome r = run({"--check"});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.found.empty() ? "" : inNode("etrail.CFG") + c.found);
    EXPECT_EQ(nodeFiles(), before);
    EXPECT_FALSE(fs::exists(inNode("etrail.bsy")));
  }
}

}  // namespace
