// Whole runs with alerts: what a run tells, where, once, and what it does
// when it cannot.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "lib/date.h"
#include "msglib/addr.h"
#include "tests/alerts/alert_fixtures.h"
#include "tests/driver/captured_run.h"
#include "tests/support/file_systems.h"
#include "tests/support/packet_writer.h"
#include "tests/support/scratch_dir.h"
#include "platform/platform.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr std::time_t kDaySeconds = 86400;
// The paths are relative and resolve against the node directory, where the tests then look for the
// log. The text ends in a newline because tests append further keywords to it, and KillPkt Yes
// lets a finished run show by the packet being gone.
const char kConfig[] =
    "Address 100/1\nZone 2\nLog etrail.log\nPktPath in\nKillPkt Yes\nAlertNetmail net\nArea 1 FIDO.SYSOP 30\n";
// Only the loop itself is named: of the PATH 100/7 100/12 100/7 100/1 the closing 100/1, the node,
// is left out. The line has no ending, since the log adds a newline and the message a CR.
const char kLoopLine[] = "FIDO.SYSOP: loop 100/7 100/12 100/7";

// Each run in a test works on the same node directory, so the state, the log and the packets one
// run leaves are what the next one starts from.
class AlertRunTest : public etest::InScratchDir {
 protected:
  void SetUp() override {
    etest::InScratchDir::SetUp();
    etest::useUtcLocalTime();
    etest::setEnvironment("ETRAIL_CONFIG", nullptr);
    // A serial state new to each test is what makes the first message carry kFirstSerial. TearDown
    // lets go of it before the base class does its own cleanup.
    fido___msgidstate(at("msgid.seq").c_str());
    node = at("node");
    fs::create_directories(node + "/in");
    fs::create_directories(node + "/net");
  }
  void TearDown() override {
    fido___msgidstate(nullptr);
    etest::InScratchDir::TearDown();
  }
  std::string in(const std::string &name) const { return node + "/" + name; }
  void configure(const std::string &text) { etest::writeFile(in("etrail.CFG"), text); }
  // A packet whose message went round 100/7 and 100/12 before reaching
  // the node from 100/7.
  void putLoopPacket() {
    etest::PacketWriter packet;
    packet.addEcho("FIDO.SYSOP", {"100/7 100/12 100/7 100/1"});
    etest::writeFile(in("in/loop.pkt"), packet.bytes());
  }
  // Runs the program once as if at now and returns its status and output. A file system passed as
  // through is used instead of files, and the caller must pin its clock, because only the one in
  // files is set here.
  etest::Outcome run(std::time_t now, platform::FileSystem *through = nullptr) {
    files.pinClock(now);
    clock.set(now);
    Methods methods = productMethods();
    methods.threads = 0;
    return etest::capturedRun(in("etrail.exe"), {"-q"}, through ? *through : files, methods);
  }
  std::map<std::string, std::string> netmail() const {
    std::map<std::string, std::string> found;
    for (const auto &entry : fs::directory_iterator(node + "/net"))
      found[entry.path().filename().string()] = etest::readFile(entry.path().string());
    return found;
  }

  etest::PinnedLibraryClock clock{etest::kAlertNow};
  etest::FaultFileSystem files;
  std::string node;
};

// The first run tells the loop it saw; three days later the feed has
// stopped and the area has had no mail; a run on the same day tells
// nothing more.
TEST_F(AlertRunTest, EachEventIsToldOnceInANetmailAndTheLog) {
  configure(kConfig);
  putLoopPacket();
  // The state file keeps days as plain day numbers, not dates, so the expected text needs the
  // number of 3 Jan 27.
  const std::string day = std::to_string(kDate(2027, 1, 3).dayNumber);
  etest::Outcome first = run(etest::kAlertNow);
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err, "");
  const std::string firstMessage = etest::storedAlert("Sysop", "etrail: 1 changes in 1 areas",
                                                      std::string(kLoopLine) + "\r", etest::kFirstSerial);
  EXPECT_EQ(netmail(), (std::map<std::string, std::string>{{"1.msg", firstMessage}}));
  EXPECT_NE(etest::readFile(in("etrail.log")).find(etest::textMode(std::string("Alert: ") + kLoopLine + "\n")),
            std::string::npos);
  EXPECT_EQ(etest::readFile(in("etrail.alt")),
            "etrail alerts 1\narea 1 FIDO.SYSOP\nmail " + day + "\nfeed 100/7 live\nloop " + day +
                " 100/7 100/12 100/7\n");

  // The first run removed its packet, so nothing new arrives: the feed and the area were last seen
  // on 3 Jan and this run falls on 6 Jan, three days later.
  etest::Outcome later = run(etest::kAlertNow + 3 * kDaySeconds);
  EXPECT_EQ(later.status, 0) << later.err;
  std::map<std::string, std::string> mail = netmail();
  ASSERT_EQ(mail.size(), 2u);
  const std::string &second = mail["2.msg"];
  // The subject field begins at byte 72; its 28 characters and the NUL after them make the 29
  // compared, so a longer subject would fail.
  EXPECT_EQ(second.substr(72, 29), std::string("etrail: 2 changes in 1 areas") + '\0');
  // The final NUL closes the message, so nothing may follow these two lines, and the count of 2 in
  // the subject leaves no room for the loop told before.
  EXPECT_NE(second.find("\rFIDO.SYSOP: feed from 100/7 stopped, last seen 2027-01-03\r"
                        "FIDO.SYSOP: no mail since 2027-01-03\r" + std::string(1, '\0')),
            std::string::npos);

  const std::string state = etest::readFile(in("etrail.alt"));
  EXPECT_EQ(run(etest::kAlertNow + 3 * kDaySeconds).status, 0);
  EXPECT_EQ(netmail().size(), 2u) << "told once";
  EXPECT_EQ(etest::readFile(in("etrail.alt")), state);
}

// AlertTo with an address sends the alert to the sysop's point.
TEST_F(AlertRunTest, AlertToWithAnAddressGoesThere) {
  configure(std::string(kConfig) + "AlertTo Joe 2:100/1.3\n");
  putLoopPacket();
  EXPECT_EQ(run(etest::kAlertNow).status, 0);
  const std::string message = etest::readFile(in("net/1.msg"));
  EXPECT_EQ(message.substr(36, 4), std::string("Joe") + '\0');
  // The point is carried by TOPT alone, while INTL keeps the address 2:100/1 without it. Kludges
  // begin at byte 190, right after the header.
  const std::string kludges = "\001TOPT 3\r\001INTL 2:100/1 2:100/1\r\001MSGID: 2:100/1 ";
  EXPECT_EQ(message.substr(190, kludges.size()), kludges);
}

// Without an alert keyword, no file of the alerts is made.
TEST_F(AlertRunTest, WithoutAlertsNothingIsMade) {
  configure("Address 100/1\nLog etrail.log\nPktPath in\nArea 1 FIDO.SYSOP 30\n");
  putLoopPacket();
  EXPECT_EQ(run(etest::kAlertNow).status, 0);
  EXPECT_FALSE(fs::exists(in("etrail.alt")));
  EXPECT_FALSE(fs::exists(in("alerts.tmp")));
  EXPECT_EQ(netmail().size(), 0u);
  EXPECT_EQ(etest::readFile(in("etrail.log")).find("Alert"), std::string::npos);
}

// A run that cannot write its message says so, keeps its events untold
// and its packets (status 10), and the next run that can tells them.
TEST_F(AlertRunTest, EventsNotWrittenAreToldByTheNextRun) {
  struct Case {
    const char *name;
    etest::FileOp op;
    const char *suffix;
    const char *reason;
  } cases[] = {
      {"directory missing", etest::FileOp::kOpen, "", "can not create gone/etralert.tmp"},
      {"staged message not written", etest::FileOp::kWrite, "etralert.tmp", "can not write net/etralert.tmp"},
      {"staged message not synced", etest::FileOp::kSync, "etralert.tmp", "can not write net/etralert.tmp"},
      {"state not written", etest::FileOp::kReplace, "etrail.alt", "can not write file etrail.alt"},
      {"message not renamed", etest::FileOp::kReplace, ".msg", "can not rename net/etralert.tmp to a free message number"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts with an empty node. The serial state lies outside it and runs on, so the
    // later checks look for the loop line instead of comparing whole messages.
    fs::remove_all(node);
    fs::create_directories(node + "/in");
    fs::create_directories(node + "/net");
    bool missing = std::string(c.name) == "directory missing";
    configure(std::string(kConfig) + (missing ? "AlertNetmail gone\n" : ""));
    putLoopPacket();
    etest::FaultFileSystem faulty;
    if (!missing) faulty.fail(c.op, 1, ENOSPC, c.suffix, 0);
    faulty.pinClock(etest::kAlertNow);
    etest::Outcome failed = run(etest::kAlertNow, &faulty);
    EXPECT_EQ(failed.status, 10);
    std::string reason = c.reason;
    std::size_t slash = reason.find('/');
    // The table spells the staged file with a slash, but the program uses the platform's
    // separator. Only a slash directly before etralert is changed.
    if (slash != std::string::npos && reason.find("etralert") == slash + 1) reason[slash] = platform::kDirSeparator;
    const std::string said = "Can not write alert to " + std::string(missing ? "gone" : "net") + ": " + reason + "\n";
    EXPECT_EQ(failed.err, said);
    EXPECT_NE(etest::readFile(in("etrail.log")).find(etest::textMode(said)), std::string::npos);
    EXPECT_EQ(etest::readFile(in("etrail.log")).find("Alert: "), std::string::npos);
    EXPECT_EQ(netmail().count("1.msg"), 0u);
    EXPECT_TRUE(fs::exists(in("1.lkd"))) << "the rest of the run is done";
    EXPECT_TRUE(fs::exists(in("in/loop.pkt"))) << "kept, so that the next run sees its loop again";

    if (missing) fs::create_directories(in("gone"));
    // One minute later is still the same day, so no feed or area has gone quiet and the message
    // comes from the loop in the kept packet.
    etest::Outcome next = run(etest::kAlertNow + 60);
    EXPECT_EQ(next.status, 0) << next.err;
    std::string dir = missing ? in("gone") : in("net");
    ASSERT_TRUE(fs::exists(dir + "/1.msg"));
    EXPECT_NE(etest::readFile(dir + "/1.msg").find(std::string(kLoopLine) + "\r"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir + "/2.msg")) << "told once";
    EXPECT_FALSE(fs::exists(dir + "/etralert.tmp"));
    EXPECT_FALSE(fs::exists(in("in/loop.pkt")));
  }
}

// A state that is not the file etrail writes is kept for the sysop to
// look at, and nothing is told until it is mended.
TEST_F(AlertRunTest, UnreadableStateStopsTheAlerts) {
  configure(kConfig);
  putLoopPacket();
  etest::writeFile(in("etrail.alt"), "written by hand\n");
  etest::Outcome r = run(etest::kAlertNow);
  EXPECT_EQ(r.status, 10);
  EXPECT_EQ(r.err, "Can not read file etrail.alt\n");
  EXPECT_EQ(etest::readFile(in("etrail.alt")), "written by hand\n");
  EXPECT_EQ(netmail().size(), 0u);
}

// The alert directory is configured but no Address line is, so the run ends with status 10 and
// makes no state file.
TEST_F(AlertRunTest, AlertsNeedAnAddress) {
  configure("Log etrail.log\nPktPath in\nAlertNetmail net\nArea 1 FIDO.SYSOP 30\n");
  etest::Outcome r = run(etest::kAlertNow);
  EXPECT_EQ(r.status, 10);
  EXPECT_EQ(r.err, "Alerts need a valid Address\n");
  EXPECT_FALSE(fs::exists(in("etrail.alt")));
}

}  // namespace
