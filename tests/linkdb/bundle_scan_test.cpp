/*
 * Runs the packet scanner over a directory that holds loose packets beside archives of packets,
 * and compares the stored links, the console text and the log with what is expected. Tests put
 * their input files in place, adjust the settings in run, scan, and read the results back.
 * Distinct PATH strings let the stored links tell which packets were read and in what order.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "linkdb/bundle.h"
#include "driver/packet_scan.h"
#include "tests/linkdb/scanner_fixture.h"
#include "tests/support/archive_writer.h"

namespace {

using namespace scantest;
using etest::ArchiveKind;
using etest::archiveBytes;
using etest::textMode;

// One echomail packet of MY.ECHO whose PATH names the systems given.
std::string echoPacket(const std::vector<std::string> &paths) {
  PacketWriter w = packet();
  // Each string becomes a message of its own. In "5/5 6" the second system takes its net from the
  // first, which the tests see as the link 5/5>5/6.
  for (const std::string &path : paths) w.addEcho("MY.ECHO", {path});
  return w.bytes();
}

class BundleScanTest : public ScannerTest {
 protected:
  void SetUp() override {
    ScannerTest::SetUp();
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so no test here scans
    // with a build that cannot read bundles.
    if (!Bundle::supported()) GTEST_SKIP() << "this build reads no bundle";
    run.settings.bundles = true;
  }
  std::string bundlePath(const std::string &name, const std::string &member) const {
    return packetPath(name) + ":" + member;
  }
};

// Names sort without regard to case, which puts 0000000a.mo0 before 0000000A.tu1 and a.pkt before
// B.pkt. Members keep their order in the archive, so z.pkt comes before y.PKT. The count is seven
// messages in six packets because x.pkt holds two.
TEST_F(BundleScanTest, PacketsAndBundlesAreReadInOneNameOrder) {
  Area &area = addArea(1, "MY.ECHO");
  put("B.pkt", echoPacket({"1/1 2"}));
  put("a.pkt", echoPacket({"3/3 4"}));
  put("0000000A.tu1", archiveBytes(ArchiveKind::kZipDeflated, {{"x.pkt", echoPacket({"5/5 6", "7/7 8"})}}));
  put("0000000a.mo0",
      archiveBytes(ArchiveKind::kZipStored, {{"z.pkt", echoPacket({"9/9 10"})}, {"y.PKT", echoPacket({"11/11 12"})}}));
  // A 7-Zip archive under a ZIP name is still read: the name selects the file but does not fix the
  // archive format.
  put("mail.ZIP", archiveBytes(ArchiveKind::kSevenZip, {{"w.pkt", echoPacket({"13/13 14"})}}));
  // Not bundles: a day that is none, a digit too few, a packet inside.
  put("0000000a.xx0", archiveBytes(ArchiveKind::kZipStored, {{"v.pkt", echoPacket({"15/15 16"})}}));
  put("000000a.mo0", archiveBytes(ArchiveKind::kZipStored, {{"v.pkt", echoPacket({"17/17 18"})}}));
  run.settings.debugLevel = 3;
  openLog();
  Output o = scan();
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, "Scan .pkt-files ......OK\n");
  EXPECT_EQ(logText(), textMode("Deb3: Process 0000000a.mo0:z.pkt file\n"
                                "Deb3: Process 0000000a.mo0:y.PKT file\n"
                                "Deb3: Process 0000000A.tu1:x.pkt file\n"
                                "Deb3: Process a.pkt file\n"
                                "Deb3: Process B.pkt file\n"
                                "Deb3: Process mail.ZIP:w.pkt file\n"
                                "Scan 7 messages in 6 packets\n"));
  EXPECT_EQ(links(area), (std::vector<std::string>{"9/9>9/10", "11/11>11/12", "5/5>5/6", "7/7>7/8", "3/3>3/4",
                                                   "1/1>1/2", "13/13>13/14"}));
}

// A FIFO, a directory and a dangling link named like bundles are not read
// (nothing waits on the FIFO), and each is said on standard error and in
// the log; the same names for other kinds of entry say nothing.
TEST_F(BundleScanTest, EntriesNamedLikeBundlesThatAreNotFilesAreSaidToBeSkipped) {
  Area &area = addArea(1, "MY.ECHO");
  put("a.pkt", echoPacket({"3/3 4"}));
  // Opening a FIFO for reading can block until a writer comes, so a scan that opened this one that
  // way would hang the test.
  ASSERT_EQ(mkfifo(packetPath("0000000b.mo0").c_str(), 0600), 0);
  fs::create_directory(packetPath("In.ZIP"));
  fs::create_symlink(packetPath("gone"), packetPath("0000000a.TU1"));
  fs::create_directory(packetPath("subdir"));
  openLog();
  Output o = scan();
  const std::string said = "Can not read bundle " + packetPath("0000000a.TU1") + ": not an ordinary file, skipped\n" +
                           "Can not read bundle " + packetPath("0000000b.mo0") + ": not an ordinary file, skipped\n" +
                           "Can not read bundle " + packetPath("In.ZIP") + ": not an ordinary file, skipped\n";
  EXPECT_EQ(o.err, said);
  EXPECT_EQ(logText(), said + "Scan 1 messages in 1 packets\n");
  EXPECT_EQ(links(area), (std::vector<std::string>{"3/3>3/4"}));
}

// The archive is well formed and named as a bundle, so the setting alone keeps its link 9/9>9/10
// out.
TEST_F(BundleScanTest, WithoutTheKeywordBundlesAreNotRead) {
  Area &area = addArea(1, "MY.ECHO");
  put("a.pkt", echoPacket({"3/3 4"}));
  put("0000000a.mo0", archiveBytes(ArchiveKind::kZipStored, {{"z.pkt", echoPacket({"9/9 10"})}}));
  run.settings.bundles = false;
  Output o = scan();
  EXPECT_EQ(o.out, "Scan .pkt-files .OK\n");
  EXPECT_EQ(links(area), (std::vector<std::string>{"3/3>3/4"}));
}

// A member is checked as a packet file is, and named BUNDLE:MEMBER; what
// a bundle holds that is not read is said, and the links of the members
// read stand.
TEST_F(BundleScanTest, MembersAreCheckedAndNamedAsPacketsAre) {
  Area &area = addArea(1, "MY.ECHO");
  PacketWriter badMonth = packet();
  badMonth.header.month = 13;
  badMonth.addEcho("MY.ECHO", {"21/21 22"});
  // Stored twice, as in/x.pkt and as good.pkt, so only the member's name can be the reason that
  // the first is refused.
  const std::string good = echoPacket({"1/1 2"});
  std::string cut = echoPacket({"3/3 4", "5/5 6"});
  // The second message loses its PATH line and closing word: a NUL ends
  // its text, one zero byte is left where the closing word should be.
  cut = cut.substr(0, cut.size() - 30) + std::string(2, '\0');
  put("0000000a.mo0", archiveBytes(ArchiveKind::kZipDeflated, {{"bad.pkt", badMonth.bytes()},
                                                                {"in/x.pkt", good},
                                                                {"cut.pkt", cut},
                                                                {"good.pkt", good}}));
  put("0000000b.mo0", "not an archive at all");
  openLog();
  Output o = scan();
  const std::string err = incorrect(bundlePath("0000000a.mo0", "bad.pkt")) + "Can not read bundle " +
                          packetPath("0000000a.mo0") +
                          ": member in/x.pkt is named with a path or control characters, not read\n" +
                          unread(bundlePath("0000000a.mo0", "cut.pkt")) + "Can not read bundle " +
                          packetPath("0000000b.mo0") + ": Unrecognized archive format\n";
  EXPECT_EQ(o.err, err);
  EXPECT_EQ(logText(), textMode(err + "Scan 3 messages in 3 packets\n"));
  // bad.pkt adds nothing and cut.pkt keeps only the link of its first message; good.pkt, which
  // comes after both, is still read.
  EXPECT_EQ(links(area), (std::vector<std::string>{"3/3>3/4", "1/1>1/2"}));
}

TEST_F(BundleScanTest, BundlesAreNeverChangedMovedOrDeleted) {
  addArea(1, "MY.ECHO");
  PacketWriter badMonth = packet();
  badMonth.header.month = 13;
  const std::string bundle =
      archiveBytes(ArchiveKind::kZipStored, {{"a.pkt", echoPacket({"1/1 2"})}, {"bad.pkt", badMonth.bytes()}});
  put("0000000a.mo0", bundle);
  put("1.pkt", echoPacket({"3/3 4"}));
  // Both settings concern changes to packet files, so the test would show a bundle or its bad
  // member being handled like a loose packet.
  run.settings.killPackets = true;
  run.settings.renameBadPackets = true;
  scan();
  // Only the loose packet is recorded as read. The size is asserted first because the next line
  // indexes the list.
  ASSERT_EQ(run.packetsRead.size(), 1u);
  EXPECT_EQ(run.packetsRead[0].path, packetPath("1.pkt"));
  EXPECT_EQ(etest::readFile(packetPath("0000000a.mo0")), bundle);
  EXPECT_EQ(listing(), (std::vector<std::string>{"1.pkt"}));
}

TEST_F(BundleScanTest, EveryNumberOfWorkersScansBundlesAlike) {
  std::vector<std::string> expected;
  std::string expectedLog;
  for (int b = 0; b < 9; b++) {
    std::vector<etest::ArchiveMember> members;
    for (int m = 0; m < 3; m++)
      members.push_back({"m" + std::to_string(m) + ".pkt",
                         echoPacket({std::to_string(b + 1) + "/" + std::to_string(m + 1) + " 9"})});
    put("0000000" + std::to_string(b) + ".we1", archiveBytes(ArchiveKind::kZipDeflated, members));
    put(std::to_string(b) + ".pkt", echoPacket({"100/" + std::to_string(b + 1) + " 9"}));
  }
  run.settings.debugLevel = 3;
  Area &area = addArea(1, "MY.ECHO");
  // The inline scan must come first: its links and log are the reference for the worker counts
  // after it.
  for (unsigned threads : {kInlineScan, 1u, 2u, 4u}) {
    SCOPED_TRACE(threads);
    // Without this the links of the round before would still be there when the next ones are
    // compared.
    clearLinks(area);
    openLog();
    CaptureStdout();
    scanPackets(run, threads);
    GetCapturedStdout();
    if (threads == kInlineScan) {
      expected = links(area);
      expectedLog = logText();
      // Nine bundles of three members and nine loose packets give one link each: 9 * 3 + 9 = 36.
      EXPECT_EQ(expected.size(), 36u);
    } else {
      EXPECT_EQ(links(area), expected);
      EXPECT_EQ(logText(), expectedLog);
    }
  }
}

}  // namespace
