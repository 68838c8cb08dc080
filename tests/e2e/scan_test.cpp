// End-to-end runs of the built program over packets and bundles: harvesting, the
// databases, the reports, the log and KillPkt, compared byte for byte with
// fixtures written from the formats.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/node_dir.h"
#include "tests/support/cp437.h"
#include "tests/support/packet_writer.h"

namespace {

using etest::linkBytes;
using etest::NodeDir;
using etest::PacketWriter;
using etest::RunResult;

namespace fs = std::filesystem;

// Standard output is compared whole, so an expected text has to begin with this line.
const std::string kBanner = "etrail - Echotrail v1.06\n";
// The line that starts each run's entries in the log, its date masked.
const std::string kLogStart = etest::cp437("\n■ <date>\n");

// Lays out a tag as the log's area lines do, right-aligned in 30 columns with two blanks behind:
// MY.ECHO gets 23 blanks in front. A tag may have at most 30 characters, because 30 - tag.size()
// is unsigned and would wrap to a huge count.
std::string padded(const std::string &tag) { return std::string(30 - tag.size(), ' ') + tag + "  "; }

// Three messages that give five links. A number without a net takes the net before it, so "25/3
// 100/7 1" means 25/3, 100/7, 100/1 and gives two links. The second message's path is split over
// two strings and must still link 25/9 to 100/1 across the break. The third gives one link.
std::string workedExamplePacket() {
  PacketWriter p;
  p.addEcho("MY.ECHO", {"25/3 100/7 1"});
  p.addEcho("MY.ECHO", {"25/3 25/9", "100/1"});
  p.addEcho("MY.ECHO", {"100/12 1"});
  return p.bytes();
}

// A node with the packet in place but no configuration, so a test has to call configure before its
// first run. KillPkt is not set, so the packet survives a run and the next one can scan it again.
class WorkedExample : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(node / "in");
    node.write("in/a.pkt", workedExamplePacket());
  }
  // shift is either empty or a whole configuration line with its newline, as it is pasted in ahead
  // of the area line. The area line names no root of its own, so the tree is drawn from Address,
  // 100/1.
  void configure(const std::string &shift) {
    node.config("Address 100/1\nPktPath in\nLog etrail.log\n" + shift + "Area 1 MY.ECHO 30\n");
  }
  // The expected database, in the order in which the packet first gives each link. A record has
  // the receiver first and the node that fed it second: 100, 7, 25, 3 says that 100/7 got its mail
  // from 25/3. The order matters because the file is compared byte for byte.
  std::string links(unsigned day) const {
    return linkBytes(100, 7, 25, 3, day) + linkBytes(100, 1, 100, 7, day) + linkBytes(25, 9, 25, 3, day) +
           linkBytes(100, 1, 25, 9, day) + linkBytes(100, 1, 100, 12, day);
  }
  NodeDir node;
};

TEST_F(WorkedExample, DefaultShiftAtDebugLevelSeven) {
  configure("");
  RunResult r = node.run("/D7");
  unsigned day = etest::todayDayNumber();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // The dots count the work: one per area in the reading and handling steps, one per packet in the
  // scan.
  EXPECT_EQ(r.out,
            kBanner + "Read config file... OK\nReading database .OK\nScan .pkt-files .OK\nHandling database .OK\n");
  EXPECT_EQ(node.read("1.lkd"), links(day));
  // Without a Shift line each level takes three columns. Children do not follow the order of the
  // records: 100/12 is drawn before 25/9 although its link is the last in the file. 25/3 appears
  // twice, as it fed both 100/7 and 25/9.
  EXPECT_EQ(node.read("1.pth"), etest::cp437("/*{\n"
                                             "  Path for MY.ECHO:\n"
                                             "└──100/1\n"
                                             "   ├──100/7\n"
                                             "   │  └──25/3\n"
                                             "   ├──100/12\n"
                                             "   └──25/9\n"
                                             "      └──25/3\n"));
  // Level 7 logs the entries of the lower levels too, so the order of the whole run can be checked
  // here: loading, scanning, writing back, result.
  std::string log = kLogStart + "Deb2: 1 areas defined\n";
  // The entry of an area whose database is new ends its line.
  log += "Deb3: area: " + padded("MY.ECHO") + "\nDeb5: new file 1.lkd for area: MY.ECHO\n";
  log += "Deb3: Process a.pkt file\n";
  log += "Deb7: Message in area: MY.ECHO\n";
  log += "Deb7: Message in area: MY.ECHO\n";
  log += "Deb7: Message in area: MY.ECHO\n";
  log += "Scan 3 messages in 1 packets\n";
  // Links held after the run, then new and deleted ones. The messages bring 2 + 2 + 1 = 5, all new
  // to an empty database.
  log += "Deb1: area: " + padded("MY.ECHO") + "     5 -   5 new,   0 deleted\n";
  log += "Result: 0 records deleted, 5 new records\n";
  EXPECT_EQ(etest::maskLogDates(node.read("etrail.log")), log);
  EXPECT_TRUE(node.has("in/a.pkt"));
}

// A level takes as many columns as Shift says: the corner or tee, then Shift - 1 dashes. Shift 1
// leaves no room for a dash, Shift 4 draws three.
TEST_F(WorkedExample, ShiftOneAndShiftFour) {
  const struct {
    const char *shift;
    const char *report;
  } cases[] = {
      {"Shift 1\n",
       "/*{\n"
       "  Path for MY.ECHO:\n"
       "└100/1\n"
       " ├100/7\n"
       " │└25/3\n"
       " ├100/12\n"
       " └25/9\n"
       "  └25/3\n"},
      {"Shift 4\n",
       "/*{\n"
       "  Path for MY.ECHO:\n"
       "└───100/1\n"
       "    ├───100/7\n"
       "    │   └───25/3\n"
       "    ├───100/12\n"
       "    └───25/9\n"
       "        └───25/3\n"},
  };
  // Both cases use the same node, so the second run already knows every link and must still draw
  // the report again with the new shift.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.shift);
    configure(c.shift);
    node.run();
    EXPECT_EQ(node.read("1.pth"), etest::cp437(c.report));
  }
}

TEST_F(WorkedExample, SecondRunRefreshesWithoutNewLinks) {
  configure("");
  node.run();
  unsigned day = etest::todayDayNumber();
  // The same links are put back dated three days ago; a run that failed to renew the dates would
  // leave different bytes.
  node.write("1.lkd", links(day - 3));
  RunResult r = node.run("/D1");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(node.read("1.lkd"), links(day));
  std::string log = etest::maskLogDates(node.read("etrail.log"));
  std::string lastRun = kLogStart + "Scan 3 messages in 1 packets\n";
  lastRun += "Deb1: area: " + padded("MY.ECHO") + "     5 -   0 new,   0 deleted\n";
  lastRun += "Result: 0 records deleted, 0 new records\n";
  // Runs append to the log, so the last start line marks where the second run's entries begin.
  EXPECT_EQ(log.substr(log.rfind(kLogStart)), lastRun);
}

// Each packet stands for one rule: a tag in lower case, an upper-case extension with an area that
// is not configured, a header with the impossible month 13, and a netmail ahead of the echomail. A
// packet that was read is deleted even if none of its messages belongs to a configured area; a
// rejected one stays.
TEST(KillPkt, DeletesWhatWasReadAndKeepsWhatWasRejected) {
  NodeDir node;
  fs::create_directory(node / "in");
  PacketWriter good, other, bad, netmailFirst;
  good.addEcho("my.echo", {"1/1 1/2"});
  other.addEcho("NOT.HERE", {"1/1 1/3"});
  bad.header.month = 13;
  bad.addEcho("MY.ECHO", {"1/1 1/4"});
  etest::PackedMessage netmail;
  // This PATH must give no link, since it stands in a netmail: 1/5 is absent from the database
  // expected below.
  netmail.text = "Hello\r\x01PATH: 1/1 1/5\r";
  netmailFirst.add(netmail).addEcho("MY.ECHO", {"1/1 1/6"});
  node.write("in/good.pkt", good.bytes());
  node.write("in/other.PKT", other.bytes());
  node.write("in/bad.pkt", bad.bytes());
  node.write("in/net.pkt", netmailFirst.bytes());
  node.write("in/notes.txt", "not a packet");
  node.config("PktPath in\nKillPkt Yes\nLog etrail.log\nArea 1 MY.ECHO 30\n");
  RunResult r = node.run("/N");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "Incorrect packet file (or version): in/bad.pkt\n");
  EXPECT_EQ(r.out,
            kBanner + "Read config file... OK\nReading database .OK\nScan .pkt-files ....OK\nHandling database .OK\n");
  EXPECT_TRUE(node.has("in/bad.pkt"));
  EXPECT_FALSE(node.has("in/good.pkt"));
  EXPECT_FALSE(node.has("in/other.PKT"));
  EXPECT_FALSE(node.has("in/net.pkt"));
  EXPECT_TRUE(node.has("in/notes.txt"));
  // The echomail behind the netmail is read too.
  EXPECT_EQ(node.read("1.lkd"),
            linkBytes(1, 2, 1, 1, etest::todayDayNumber()) + linkBytes(1, 6, 1, 1, etest::todayDayNumber()));
  // The rejected packet counts among the 4 packets, but its message is not counted. The 4 messages
  // are one from good.pkt, one from other.PKT and two from net.pkt.
  EXPECT_EQ(etest::maskLogDates(node.read("etrail.log")), kLogStart +
                                                              "Incorrect packet file (or version): in/bad.pkt\n"
                                                              "Scan 4 messages in 4 packets\n"
                                                              "Result: 0 records deleted, 2 new records\n");
}

// A tosser that died while writing a packet leaves it cut short, here in
// a message header, its last two bytes zero as the closing word would be:
// the run takes the links read, names the packet and keeps it. Once the
// packet is whole, the next run reads and deletes it. A message whose
// PATH is too long is skipped, and the log names its packet, which is
// deleted as read.
TEST(KillPkt, KeepsAPacketCutShortUntilItIsWhole) {
  NodeDir node;
  fs::create_directory(node / "in");
  PacketWriter whole;
  for (int i = 1; i <= 50; i++) whole.addEcho("MY.ECHO", {"1/" + std::to_string(i) + " 2/" + std::to_string(i)});
  PacketWriter first = whole;
  first.messages.resize(29);
  first.zeroWord = false;
  // The explicit length 4 is needed because the literal holds zero bytes, at which a conversion
  // from a plain C string would stop.
  node.write("in/a.pkt", first.bytes() + std::string("\x02\0\0\0", 4));
  PacketWriter tooLong;
  // Repeats one node until the path has 70001 characters: 3 for "3/3" and 2 for each of 34999
  // repeats.
  std::string path = "3/3";
  while (path.size() < 70000) path += " 3";
  // The short message behind the long one must still be read, so skipping a message may not lose
  // the place in the packet.
  tooLong.addEcho("MY.ECHO", {path}).addEcho("MY.ECHO", {"4/4 5/5"});
  node.write("in/b.pkt", tooLong.bytes());
  node.config("PktPath in\nKillPkt Yes\nLog etrail.log\nArea 1 MY.ECHO 30\n");

  RunResult r = node.run("/N");
  unsigned day = etest::todayDayNumber();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "Can not read file in/a.pkt\n");
  EXPECT_TRUE(node.has("in/a.pkt"));
  EXPECT_FALSE(node.has("in/b.pkt"));
  std::string links;
  // One link for each of the 29 whole messages, then the one from b.pkt's second message.
  for (int i = 1; i <= 29; i++) links += linkBytes(2, i, 1, i, day);
  links += linkBytes(5, 5, 4, 4, day);
  EXPECT_EQ(node.read("1.lkd"), links);
  // The skipped message is named in the log only, not on standard error. It still counts: 29 whole
  // messages and both of b.pkt make 31, while the header cut short adds none. The new records are
  // 29 + 1.
  EXPECT_EQ(etest::maskLogDates(node.read("etrail.log")), kLogStart +
                                                              "Can not read file in/a.pkt\n"
                                                              "PATH too long in in/b.pkt, message skipped\n"
                                                              "Scan 31 messages in 2 packets\n"
                                                              "Result: 0 records deleted, 30 new records\n");

  // The whole packet repeats the 29 messages taken before. Their links must not be stored twice,
  // so the database grows by 21 records, from 30 to 51.
  node.write("in/a.pkt", whole.bytes());
  r = node.run("/N");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(node.has("in/a.pkt"));
  // The links read before are known already; the rest follow them.
  for (int i = 30; i <= 50; i++) links += linkBytes(2, i, 1, i, day);
  EXPECT_EQ(node.read("1.lkd"), links);
}

TEST(RealPackets, PacketsOfARealTosser) {
  NodeDir node;
  fs::create_directory(node / "in");
  for (const auto &entry : fs::directory_iterator(ETRAIL_REAL_PACKETS))
    if (entry.path().extension() == ".pkt")
      fs::copy_file(entry.path(), node / ("in/" + entry.path().filename().string()));
  // The last field of an area line, where present, is that area's own root; ETR.SECOND has none
  // and falls back on Address.
  node.config(
      "Address 100/1\nPktPath in\nLog etrail.log\n"
      "Area 1 ETR.TEST 30 100/7\nArea 2 ETR.SECOND 30\nArea 3 ETR.LONG 30 5020/1017\n");
  // netmail-first.pkt's netmail and echomail count as messages; its areas
  // are not configured here.
  RunResult r = node.run();
  unsigned day = etest::todayDayNumber();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, kBanner +
                       "Read config file... OK\nReading database ...OK\nScan .pkt-files .........OK\n"
                       "Handling database ...OK\n");
  // 25/3.1 followed by its boss 3 is a link from 25/3 to itself.
  EXPECT_EQ(node.read("1.lkd"),
            linkBytes(100, 7, 25, 3, day) + linkBytes(25, 9, 25, 3, day) + linkBytes(25, 3, 25, 3, day));
  // The link from 25/3 to itself is drawn once and followed no further, so a loop cannot run on.
  // 25/9 is in the database but not in the tree, as no link leads to it from the root 100/7.
  EXPECT_EQ(node.read("1.pth"), etest::cp437("/*{\n"
                                             "  Path for ETR.TEST:\n"
                                             "└──100/7\n"
                                             "   └──25/3\n"
                                             "      └──25/3\n"));
  // An area without links still gets its files: an empty database and a report with the root
  // alone.
  EXPECT_EQ(node.read("2.lkd"), "");
  EXPECT_EQ(node.read("2.pth"), etest::cp437("/*{\n"
                                             "  Path for ETR.SECOND:\n"
                                             "└──100/1\n"));
  // 5020/1001 fed 5020/1002 ... fed 5020/1017, the area's root.
  std::string chain, report = "/*{\n  Path for ETR.LONG:\n└──5020/1017\n";
  for (int n = 1001; n < 1017; n++) chain += linkBytes(5020, n + 1, 5020, n, day);
  // Level k is indented by 3 * k blanks and names node 1017 - k: 3 blanks before 5020/1016 at k =
  // 1, 48 before 5020/1001 at k = 16.
  for (int k = 1; k <= 16; k++) report += std::string(3 * k, ' ') + "└──5020/" + std::to_string(1017 - k) + "\n";
  EXPECT_EQ(node.read("3.lkd"), chain);
  EXPECT_EQ(node.read("3.pth"), etest::cp437(report));
  // The new records are 3 for ETR.TEST, none for ETR.SECOND and 16 for ETR.LONG.
  EXPECT_EQ(etest::maskLogDates(node.read("etrail.log")),
            kLogStart + "Scan 11 messages in 9 packets\nResult: 0 records deleted, 19 new records\n");
}

// The fixtures of tests/data/bundles (its README tells how they were made):
// a bundle written by zip and one by Python's zipfile, a deflated and a
// stored member. With Bundles Yes the scan reads their members, names each
// BUNDLE:MEMBER, and leaves the bundle as it was; the same packets as
// loose files give the same databases and reports.
TEST(RealBundles, MembersReadAsTheSamePacketsLoose) {
  if (!ETRAIL_READS_BUNDLES) GTEST_SKIP() << "this build reads no bundle";
  const unsigned day = etest::todayDayNumber();
  std::string chain, longReport = "/*{\n  Path for ETR.LONG:\n└──5020/1017\n";
  for (int n = 1001; n < 1017; n++) chain += linkBytes(5020, n + 1, 5020, n, day);
  for (int k = 1; k <= 16; k++) longReport += std::string(3 * k, ' ') + "└──5020/" + std::to_string(1017 - k) + "\n";
  // What one area needs for the check: its configuration line, the tag and counts of its log
  // entries, and the expected files. The report is kept as UTF-8 here and converted to code page
  // 437 when compared.
  struct Area {
    const char *line, *tag, *links;
    std::string lkd, report;
  };
  // members lists the packets in the order in which the log must name them. newRecords is the sum
  // over the areas: 1 + 16 = 17 in the first case, 2 + 1 + 1 = 4 in the second. The two bundle
  // names also differ in the letter case of their extensions.
  const struct {
    const char *bundle;
    std::vector<const char *> members;
    std::vector<Area> areas;
    const char *scanned;
    int newRecords;
  } cases[] = {
      {"0019000a.mo0",
       {"0000000a.pkt", "00000029.pkt"},
       {{"Area 1 ETR.TEST 30 100/7\n", "ETR.TEST", "     1 -   1 new,   0 deleted", linkBytes(100, 7, 25, 3, day),
         "/*{\n  Path for ETR.TEST:\n└──100/7\n   └──25/3\n"},
        {"Area 2 ETR.LONG 30 5020/1017\n", "ETR.LONG", "    16 -  16 new,   0 deleted", chain, longReport}},
       "Scan 2 messages in 2 packets\n", 17},
      // The netmail before the echomail counts as a message.
      {"0019000b.TU1",
       {"netmail-first.pkt", "00000014.pkt"},
       {{"Area 1 ETR.TEST 30 25/9\n", "ETR.TEST", "     2 -   2 new,   0 deleted",
         linkBytes(25, 3, 25, 3, day) + linkBytes(25, 9, 25, 3, day),
         "/*{\n  Path for ETR.TEST:\n└──25/9\n   └──25/3\n      └──25/3\n"},
        {"Area 2 ECHO.ONE 30\n", "ECHO.ONE", "     1 -   1 new,   0 deleted", linkBytes(100, 1, 25, 3, day),
         "/*{\n  Path for ECHO.ONE:\n└──100/1\n   └──25/3\n"},
        {"Area 3 ECHO.TWO 30\n", "ECHO.TWO", "     1 -   1 new,   0 deleted", linkBytes(100, 1, 25, 3, day),
         "/*{\n  Path for ECHO.TWO:\n└──100/1\n   └──25/3\n"}},
       "Scan 4 messages in 2 packets\n", 4},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.bundle);
    const std::string fixture = etest::readFile(std::string(ETRAIL_SOURCE_DIR) + "/tests/data/bundles/" + c.bundle);
    std::string areaLines, loaded, written;
    // Loading and writing back each log one line per area, but the scan's lines come between them,
    // so the two groups are collected apart.
    for (const Area &a : c.areas) {
      areaLines += a.line;
      loaded += "Deb3: area: " + padded(a.tag) + "\n";
      written += "Deb1: area: " + padded(a.tag) + a.links + "\n";
    }
    const std::string result = "Result: 0 records deleted, " + std::to_string(c.newRecords) + " new records\n";
    // Two separate nodes, so that neither run finds links the other has stored; otherwise the
    // second would report no new records.
    NodeDir bundled, loose;
    fs::create_directory(bundled / "in");
    fs::create_directory(loose / "in");
    bundled.write(std::string("in/") + c.bundle, fixture);
    for (const char *member : c.members)
      fs::copy_file(std::string(ETRAIL_REAL_PACKETS) + "/" + member, loose / (std::string("in/") + member));
    bundled.config("Address 100/1\nPktPath in\nBundles Yes\nLog etrail.log\n" + areaLines);
    loose.config("Address 100/1\nPktPath in\nLog etrail.log\n" + areaLines);

    // Level 3 is enough to log each member's name, and leaves out the Deb5 lines about new
    // database files.
    RunResult r = bundled.run("/D3");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::string processed;
    for (const char *member : c.members)
      processed += std::string("Deb3: Process ") + c.bundle + ":" + member + " file\n";
    EXPECT_EQ(etest::maskLogDates(bundled.read("etrail.log")),
              kLogStart + "Deb2: " + std::to_string(c.areas.size()) + " areas defined\n" + loaded + processed +
                  c.scanned + written + result);
    EXPECT_EQ(bundled.read(std::string("in/") + c.bundle), fixture) << "the bundle is left as it was";
    r = loose.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(etest::maskLogDates(loose.read("etrail.log")), kLogStart + c.scanned + result);
    for (std::size_t i = 0; i < c.areas.size(); i++) {
      // The databases are named by area number, so each case must number its areas 1, 2, 3 in the
      // order of the list.
      const std::string n = std::to_string(i + 1);
      SCOPED_TRACE(c.areas[i].tag);
      EXPECT_EQ(bundled.read(n + ".lkd"), c.areas[i].lkd);
      EXPECT_EQ(bundled.read(n + ".pth"), etest::cp437(c.areas[i].report));
      EXPECT_EQ(loose.read(n + ".lkd"), bundled.read(n + ".lkd"));
      EXPECT_EQ(loose.read(n + ".pth"), bundled.read(n + ".pth"));
    }
  }
}

}  // namespace
