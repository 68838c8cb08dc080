#include "linkdb/scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "driver/packet_scan.h"
#include "driver/run.h"
#include "linkdb/harvest.h"
#include "linkdb/packet_file.h"
#include "platform/platform.h"
#include "tests/linkdb/scanner_fixture.h"
#include "tests/support/file_systems.h"
#include "tests/support/packet_writer.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_support.h"

namespace {

using namespace scantest;

// Packets written by a real tosser; their README tells what each holds.
const char kRealPackets[] = ETRAIL_REAL_PACKETS;

TEST_F(ScannerTest, PacketChecks) {
  Area &area = addArea(1, "MY.ECHO");
  auto with = [](void (*change)(PacketWriter &)) {
    PacketWriter w = packet();
    w.addEcho("MY.ECHO", {"25/3 100/7"});
    change(w);
    return w.bytes();
  };
  PacketWriter bare = packet();
  bare.zeroWord = false;
  const std::string headerOnly = bare.bytes();
  ASSERT_EQ(headerOnly.size(), 58u);
  const std::string valid = with([](PacketWriter &) {});
  // Accepted, rejected by the checks, or passing them but not whole: a
  // header alone lacks the closing zero word.
  enum Outcome { kAccepted, kIncorrect, kUnread };
  struct {
    const char *name;
    std::string bytes;
    Outcome outcome;
    int links;
  } cases[] = {
      {"valid", valid, kAccepted, 1},
      {"header only, 58 bytes", headerOnly, kUnread, 0},
      {"header and zero word", headerOnly + std::string(2, '\0'), kAccepted, 0},
      {"57 bytes", headerOnly.substr(0, 57), kIncorrect, 0},
      {"empty file", "", kIncorrect, 0},
      {"zero byte after the zero word", valid + std::string(1, '\0'), kAccepted, 1},
      {"other byte after the zero word", valid + "\x01", kIncorrect, 0},
      {"no zero word", with([](PacketWriter &w) { w.zeroWord = false; }), kIncorrect, 0},
      {"plain type 2 header", with([](PacketWriter &w) { w.header.fill = std::string(20, '\0'); }), kAccepted, 1},
      {"month 0", with([](PacketWriter &w) { w.header.month = 0; }), kAccepted, 1},
      {"month 12", with([](PacketWriter &w) { w.header.month = 12; }), kAccepted, 1},
      {"month 13", with([](PacketWriter &w) { w.header.month = 13; }), kIncorrect, 0},
      {"month 0xFFFF", with([](PacketWriter &w) { w.header.month = 0xFFFF; }), kIncorrect, 0},
      {"day 0", with([](PacketWriter &w) { w.header.day = 0; }), kIncorrect, 0},
      {"day 1", with([](PacketWriter &w) { w.header.day = 1; }), kAccepted, 1},
      {"day 31", with([](PacketWriter &w) { w.header.day = 31; }), kAccepted, 1},
      {"day 32", with([](PacketWriter &w) { w.header.day = 32; }), kIncorrect, 0},
      {"type 1", with([](PacketWriter &w) { w.header.type = 1; }), kIncorrect, 0},
      {"type 3", with([](PacketWriter &w) { w.header.type = 3; }), kIncorrect, 0},
      {"type 0x0202", with([](PacketWriter &w) { w.header.type = 0x0202; }), kIncorrect, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    clearLinks(area);
    put("case.pkt", c.bytes);
    Output o = scan();
    EXPECT_EQ(o.out, "Scan .pkt-files .OK\n");
    const std::string path = packetPath("case.pkt");
    EXPECT_EQ(o.err, c.outcome == kAccepted ? "" : c.outcome == kIncorrect ? incorrect(path) : unread(path));
    EXPECT_EQ(area.links.size(), c.links);
    ASSERT_TRUE(files.remove(path));
  }
}

TEST_F(ScannerTest, HarvestsConfiguredAreasStampedWithToday) {
  Area &sysop = addArea(1, "FIDO.SYSOP");
  Area &chat = addArea(2, "NET.CHAT");
  PacketWriter w = packet();
  w.addEcho("FIDO.SYSOP", {"25/3 100/7"}).addEcho("NET.CHAT", {"5020/1017 1016", "100/1"});
  w.addEcho("FIDO.SYSOP", {"25/3 100/7 1"});
  put("a.pkt", w.bytes());
  Output o = scan();
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(links(sysop), (std::vector<std::string>{"25/3>100/7", "100/7>100/1"}));
  EXPECT_EQ(links(chat), (std::vector<std::string>{"5020/1017>5020/1016", "5020/1016>100/1"}));
  EXPECT_EQ(sysop.newCount, 2);
  EXPECT_EQ(chat.newCount, 2);
  EXPECT_EQ(run.totalNew(), 4);
  for (Area *a : {&sysop, &chat})
    for (std::size_t i = 0; i < a->links.size(); i++) EXPECT_EQ(a->links[i].lastSeen, kPinnedDay);
}

// Tossers pack netmail and echomail into one packet: a message that is not
// echomail is passed over and the echomail after it still counts.
TEST_F(ScannerTest, MessagesWithoutAreaLineArePassedOver) {
  Area &area = addArea(1, "MY.ECHO");
  PacketWriter netmailFirst = packet();
  netmailFirst.add(message("Hello\r\x01PATH: 1/1 2\r")).addEcho("MY.ECHO", {"25/3 100/7"});
  PacketWriter netmailBetween = packet();
  netmailBetween.addEcho("MY.ECHO", {"5/5 6"}).add(message("AREA MY.ECHO\r")).addEcho("MY.ECHO", {"7/7 8"});
  put("a.pkt", netmailFirst.bytes());
  put("b.pkt", netmailBetween.bytes());
  openLog();
  scan();
  EXPECT_EQ(links(area), (std::vector<std::string>{"25/3>100/7", "5/5>5/6", "7/7>7/8"}));
  EXPECT_EQ(logText(), textMode("Scan 5 messages in 2 packets\n"));
}

TEST_F(ScannerTest, AreaTagMatching) {
  Area &area = addArea(1, "MY.ECHO");
  struct {
    std::string tag;
    bool matches;
  } cases[] = {{"MY.ECHO", true},   {"my.echo", true},   {"My.EcHo", true}, {" MY.ECHO", false},
               {"MY.ECHO ", false}, {"MY.ECHOS", false}, {"MY.ECH", false}, {"", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE("tag '" + c.tag + "'");
    clearLinks(area);
    PacketWriter w = packet();
    w.addEcho(c.tag, {"25/3 100/7"});
    put("a.pkt", w.bytes());
    scan();
    EXPECT_EQ(area.links.size(), c.matches ? 1 : 0);
  }
}

// Tags are hashed and compared eight bytes at a time: letters fold in every
// word and in the tail, the neighbours of the letters and bytes above 0x7F
// never do.
TEST_F(ScannerTest, TagsOfEveryLengthMatchOnlyTheirOwnArea) {
  const char *configured[] = {"ABCDEFGH", "ABCDEFGHIJKLMNOP", "LONG.TAG.WITH.MANY.WORDS.X", "A@[`{Z", "\xC1\xC9.ECHO"};
  std::vector<Area *> byNumber;
  for (int i = 0; i < 5; i++) byNumber.push_back(&addArea(i + 1, configured[i]));
  struct {
    std::string tag;
    int area;  // 0: none
  } cases[] = {{"abcdefgh", 1},
               {"abcdefgH", 1},
               {"abcdefg", 0},
               {"abcdefghi", 0},
               {"abcdefghijklmnoP", 2},
               {"Abcdefghijklmnop", 2},
               {"ABCDEFGHIJKLMNOQ", 0},
               {"long.tag.with.many.words.x", 3},
               {"LONG.TAG.WITH.MANY.WORDS.", 0},
               {"a@[`{z", 4},
               {"a`[`{z", 0},
               {"A@{`{Z", 0},
               {"\xC1\xC9.echo", 5},
               {"\xE1\xE9.ECHO", 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE("tag '" + c.tag + "'");
    for (Area *area : byNumber) clearLinks(*area);
    PacketWriter w = packet();
    w.addEcho(c.tag, {"25/3 100/7"});
    put("a.pkt", w.bytes());
    scan();
    for (int i = 0; i < 5; i++)
      EXPECT_EQ(byNumber[static_cast<std::size_t>(i)]->links.size(), c.area == i + 1 ? 1 : 0) << i;
  }
}

TEST_F(ScannerTest, LaterOfTwoAreasWithOneTagGetsTheLinks) {
  Area &first = addArea(1, "DUP.ECHO");
  Area &second = addArea(2, "dup.echo");
  PacketWriter w = packet();
  w.addEcho("Dup.Echo", {"25/3 100/7"});
  put("a.pkt", w.bytes());
  scan();
  EXPECT_EQ(first.links.size(), 0);
  EXPECT_EQ(links(second), (std::vector<std::string>{"25/3>100/7"}));
}

// The scan deletes nothing: with KillPkt it names the packets it read
// whole, with the identity of the file read, for the run to delete once
// the databases are safe. Rejected files are not among them.
TEST_F(ScannerTest, KillPacketsNamesWhatWasReadWholeAndKeepsEveryFile) {
  addArea(1, "MY.ECHO");
  PacketWriter good = packet();
  good.addEcho("MY.ECHO", {"25/3 100/7"});
  PacketWriter unconfigured = packet();
  unconfigured.addEcho("OTHER.ECHO", {"25/3 100/7"});
  PacketWriter netmailOnly = packet();
  netmailOnly.add(message("Hello\r"));
  PacketWriter rejected = good;
  rejected.header.month = 13;
  put("good.pkt", good.bytes());
  put("other.pkt", unconfigured.bytes());
  put("net.pkt", netmailOnly.bytes());
  put("bad.pkt", rejected.bytes());
  put("short.pkt", "12345");
  put("keep.txt", good.bytes());

  scan();
  EXPECT_TRUE(run.packetsRead.empty());

  run.settings.killPackets = 1;
  Output o = scan();
  EXPECT_EQ(o.out, "Scan .pkt-files .....OK\n");
  for (const char *name : {"good.pkt", "other.pkt", "net.pkt", "bad.pkt", "short.pkt", "keep.txt"})
    EXPECT_TRUE(etest::fileExists(packetPath(name))) << name;
  std::vector<std::string> named;
  for (const PacketRead &p : run.packetsRead) {
    named.push_back(p.path);
    platform::FileIdentity now;
    ASSERT_TRUE(files.identify(p.path, now));
    EXPECT_TRUE(now == p.identity) << p.path;
  }
  std::vector<std::string> expected;
  for (const std::string &name : listing())
    if (name == "good.pkt" || name == "other.pkt" || name == "net.pkt") expected.push_back(packetPath(name));
  EXPECT_EQ(named, expected);
}

// What the scan found comes back to its caller, the run's own state
// untouched: the files listed, the packets and messages read, the packets
// read whole; a directory that cannot be read is told apart from an
// empty one.
TEST_F(ScannerTest, ResultTellsWhatWasListedAndRead) {
  addArea(1, "MY.ECHO");
  PacketWriter good = packet();
  good.addEcho("MY.ECHO", {"25/3 100/7"});
  good.addEcho("MY.ECHO", {"25/3 100/8"});
  good.add(message("Hello\r"));
  PacketWriter rejected = good;
  rejected.header.month = 13;
  put("good.pkt", good.bytes());
  put("bad.pkt", rejected.bytes());
  put("short.pkt", "12345");
  put("keep.txt", good.bytes());
  fs::create_directory(at("empty"));
  run.settings.killPackets = true;
  run.settings.quiet = true;

  struct Case {
    std::string directory;
    bool listed;
    std::size_t files;
    int packets, messages;
    std::vector<std::string> whole;
  } cases[] = {
      {root(), true, 3, 3, 3, {packetPath("good.pkt")}},
      {at("empty"), true, 0, 0, 0, {}},
      {at("missing"), false, 0, 0, 0, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.directory);
    run.settings.packetDir = c.directory;
    ScanInput in{files, run.today, run.settings, run.voice(), run.areas};
    CaptureStderr();
    ScanResult found = scanPacketFiles(in, 2);
    GetCapturedStderr();
    EXPECT_EQ(found.listed, c.listed);
    EXPECT_EQ(found.filesListed, c.files);
    EXPECT_EQ(found.packets, c.packets);
    EXPECT_EQ(found.messages, c.messages);
    std::vector<std::string> whole;
    for (const PacketRead &p : found.packetsRead) whole.push_back(p.path);
    EXPECT_EQ(whole, c.whole);
    EXPECT_TRUE(run.packetsRead.empty());
  }
}

// What a KillPkt cut off between the steps of its fallbacks leaves: the
// packet under its own and its aside name (a rename by second names), or
// an empty aside (one created before the rename). Each leftover is
// removed and the packet counted once; an aside holding a packet whose
// name a newer one took is read as a packet of its own.
TEST_F(ScannerTest, LeftoversOfAKillPktCutOffAreRemovedAndThePacketCountedOnce) {
  Area &area = addArea(1, "MY.ECHO");
  PacketWriter one = packet(), two = packet();
  one.addEcho("MY.ECHO", {"25/3 100/7"});
  two.addEcho("MY.ECHO", {"25/9 100/7"});
  put("a.pkt", one.bytes());
  fs::create_hard_link(packetPath("a.pkt"), packetPath("a.4711-0.pkt"));
  put("b.pkt", two.bytes());
  put("b.4711-1.pkt", "");
  put("c.pkt", two.bytes());
  put("c.4711-0.pkt", one.bytes());
  put("d.4711-0.pkt", "");
  put("e.pkt", one.bytes());
  put("e.15-2.pkt", one.bytes());  // the same bytes, but a file of its own
  openLog();
  Output o = scan();
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(logText(), textMode("Scan 6 messages in 6 packets\n"));
  EXPECT_EQ(listing(), (std::vector<std::string>{"a.pkt", "b.pkt", "c.4711-0.pkt", "c.pkt", "e.15-2.pkt", "e.pkt"}));
  EXPECT_EQ(etest::readFile(packetPath("a.pkt")), one.bytes());
  EXPECT_EQ(links(area), (std::vector<std::string>{"25/3>100/7", "25/9>100/7"}));
}

// Packets are read by several workers at once, or with none on the
// caller's thread, and the scan takes what they hand over in directory
// order: whatever their number, the links
// come in the same order with the same counts, and the log, the console
// and the packets named for deletion are the same. Packets of every kind
// among them, two areas so that the merge spreads over lanes, and packets
// whose messages and "Deb7" entries fill several of a worker's hand-overs.
TEST_F(ScannerTest, EveryNumberOfWorkersScansAlike) {
  Area &first = addArea(1, "MY.ECHO");
  Area &second = addArea(2, "YOUR.ECHO");
  run.settings.killPackets = 1;
  run.settings.debugLevel = 7;
  for (int p = 0; p < 9; p++) {
    PacketWriter w = packet();
    int messages = p == 4 ? 2500 : p == 7 ? 3000 : p == 5 ? 60 : 1 + p;
    for (int m = 0; m < messages; m++) {
      std::string path = std::to_string(100 + (p * 7 + m) % 13) + "/" + std::to_string(1 + m % 5) + " " +
                         std::to_string(1 + (m * 3) % 7) + " 100/1";
      // Packet 5: PATHs of up to 64 KiB, and one too long, fill hand-overs
      // by their text.
      for (std::size_t length = p == 5 ? (m == 30 ? 70000 : m * 1009 % 64000) : 0; path.size() < length;)
        path += " " + std::to_string(path.size() % 97);
      w.addEcho(m % 3 == 0 ? "YOUR.ECHO" : m % 3 == 1 ? "MY.ECHO" : "OTHER.ECHO", {path});
    }
    if (p == 2) w.header.month = 13;
    put("p" + std::to_string(p) + ".pkt", w.bytes());
  }
  put("short.pkt", "12345");
  // Enough small packets for the scan to take several windows of files,
  // each area's links merged in each of them.
  for (int q = 0; q < 140; q++) {
    PacketWriter w = packet();
    w.addEcho("MY.ECHO", {"200/" + std::to_string(q % 17) + " " + std::to_string(q % 5) + " 100/1"});
    w.addEcho("YOUR.ECHO", {"300/" + std::to_string(q % 11) + " 100/1"});
    put("q" + std::to_string(q) + ".pkt", w.bytes());
  }

  struct Outcome {
    std::vector<std::string> first, second;
    int newFirst, newSecond;
    std::string out, err, log;
    std::vector<std::string> named;
  };
  auto scanWith = [&](unsigned workers) {
    clearLinks(first);
    clearLinks(second);
    run.packetsRead.clear();
    openLog();
    CaptureStdout();
    CaptureStderr();
    scanPackets(run, workers);
    Outcome o;
    o.err = GetCapturedStderr();
    o.out = GetCapturedStdout();
    o.first = links(first);
    o.second = links(second);
    o.newFirst = first.newCount;
    o.newSecond = second.newCount;
    run.logFile.reset();
    o.log = logText();
    for (const PacketRead &p : run.packetsRead) o.named.push_back(p.path);
    return o;
  };
  const Outcome one = scanWith(1);
  EXPECT_EQ(one.named.size(), 148u);
  EXPECT_NE(one.log.find(textMode("Scan 5863 messages in 150 packets\n")), std::string::npos);
  EXPECT_NE(one.log.find(textMode("PATH too long in " + packetPath("p5.pkt"))), std::string::npos);
  EXPECT_GT(one.first.size(), 100u);
  // Every window's links are merged.
  for (int q = 0; q < 140; q++) {
    std::string sender = "200/" + std::to_string(q % 17), receiver = "200/" + std::to_string(q % 5);
    EXPECT_NE(std::find(one.first.begin(), one.first.end(), sender + ">" + receiver), one.first.end()) << q;
    EXPECT_NE(std::find(one.second.begin(), one.second.end(), "300/" + std::to_string(q % 11) + ">100/1"), one.second.end()) << q;
  }
  for (unsigned workers : {kInlineScan, 2u, 3u, 4u, 16u}) {
    SCOPED_TRACE(workers == kInlineScan ? "inline" : std::to_string(workers) + " workers");
    const Outcome o = scanWith(workers);
    EXPECT_EQ(o.first, one.first);
    EXPECT_EQ(o.second, one.second);
    EXPECT_EQ(o.newFirst, one.newFirst);
    EXPECT_EQ(o.newSecond, one.newSecond);
    EXPECT_EQ(o.out, one.out);
    EXPECT_EQ(o.err, one.err);
    EXPECT_EQ(o.log, one.log);
    EXPECT_EQ(o.named, one.named);
  }
}

// A packet that cannot be opened is counted without a word; killing
// packets deletes it all the same.
// A tosser still writing a packet: the file grows while the scan reads
// it. The scan takes what it read, but the packet is not named for
// deletion, so that the rest of it is read by the next run.
TEST_F(ScannerTest, PacketThatGrowsWhileReadIsKept) {
  // Appends to the file on its first read, as a writer that went on.
  struct GrowingFile : platform::File {
    GrowingFile(std::unique_ptr<platform::File> real, std::string name) : real_(std::move(real)), name_(name) {}
    std::size_t read(void *data, std::size_t n) override {
      if (!grown_) {
        grown_ = true;
        std::string bytes = etest::readFile(name_);
        etest::writeFile(name_, bytes + std::string(300, '\0'));
      }
      return real_->read(data, n);
    }
    bool write(const void *data, std::size_t n) override { return real_->write(data, n); }
    bool seek(long offset, int whence) override { return real_->seek(offset, whence); }
    bool flush() override { return real_->flush(); }
    bool sync() override { return real_->sync(); }
    bool close() override { return real_->close(); }
    bool failed() const override { return real_->failed(); }
    bool identify(platform::FileIdentity &id) override { return real_->identify(id); }
    std::unique_ptr<platform::File> real_;
    std::string name_;
    bool grown_ = false;
  };
  struct GrowingFiles : etest::FaultFileSystem {
    std::unique_ptr<platform::File> open(const std::string &name, const char *mode) override {
      std::unique_ptr<platform::File> file = FaultFileSystem::open(name, mode);
      if (!file || name.find("grow.pkt") == std::string::npos) return file;
      return std::make_unique<GrowingFile>(std::move(file), name);
    }
  };
  GrowingFiles growing;
  growing.pinClock(kPinnedTime);
  ::Run growingRun(growing);
  growingRun.settings = run.settings;
  growingRun.settings.killPackets = 1;
  Area *area = new Area(1, "MY.ECHO", 30);
  area->links.clear();
  growingRun.areas.add(area);
  PacketWriter w = packet();
  w.addEcho("MY.ECHO", {"25/3 100/7"});
  put("grow.pkt", w.bytes());
  put("still.pkt", w.bytes());
  CaptureStdout();
  scanPackets(growingRun);
  GetCapturedStdout();
  EXPECT_EQ(links(*area), (std::vector<std::string>{"25/3>100/7"}));
  ASSERT_EQ(growingRun.packetsRead.size(), 1u);
  EXPECT_EQ(growingRun.packetsRead[0].path, packetPath("still.pkt"));
}

// A packet that cannot be opened, or whose read fails, is named and kept
// for the next run; the others are read.
TEST_F(ScannerTest, PacketThatCannotBeReadIsNamedAndKept) {
  PacketWriter first = packet();
  first.addEcho("MY.ECHO", {"25/3 100/7"});
  PacketWriter second = packet();
  second.addEcho("MY.ECHO", {"5/5 6"});
  put("a.pkt", first.bytes());
  put("b.pkt", second.bytes());
  // The third read of a packet is its first block, after the two reads of
  // the header checks.
  const struct {
    etest::FileOp op;
    int nth;
  } cases[] = {{etest::FileOp::kOpen, 1}, {etest::FileOp::kRead, 3}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.op == etest::FileOp::kOpen ? "open" : "read");
    etest::FaultFileSystem faulty;
    faulty.pinClock(kPinnedTime);
    faulty.fail(c.op, c.nth, c.op == etest::FileOp::kOpen ? EACCES : EIO, "b.pkt");
    ::Run faultyRun(faulty);
    faultyRun.settings = run.settings;
    faultyRun.settings.killPackets = 1;
    faultyRun.areas.add(new Area(1, "MY.ECHO", 30));
    Area &faultyArea = *faultyRun.areas[0];
    faultyArea.links.clear();
    std::error_code ec;
    fs::remove(logName(), ec);
    faultyRun.logFile = std::make_unique<Log>(faulty, logName().c_str(), 0, nullptr);
    CaptureStdout();
    CaptureStderr();
    scanPackets(faultyRun);
    std::string err = GetCapturedStderr();
    std::string out = GetCapturedStdout();
    EXPECT_EQ(faulty.injected(), 1);
    EXPECT_EQ(out, "Scan .pkt-files ..OK\n");
    EXPECT_EQ(err, "Can not read file " + packetPath("b.pkt") + "\n");
    EXPECT_EQ(links(faultyArea), (std::vector<std::string>{"25/3>100/7"}));
    EXPECT_EQ(logText(), textMode("Can not read file " + packetPath("b.pkt") + "\nScan 1 messages in 2 packets\n"));
    ASSERT_EQ(faultyRun.packetsRead.size(), 1u);
    EXPECT_EQ(faultyRun.packetsRead[0].path, packetPath("a.pkt"));
    EXPECT_TRUE(etest::fileExists(packetPath("b.pkt")));
  }
}

TEST_F(ScannerTest, LogEntriesByDebugLevel) {
  addArea(1, "MY.ECHO");
  PacketWriter a = packet();
  a.addEcho("MY.ECHO", {"25/3 100/7"}).addEcho("%s%n.ECHO", {"1/1 2"});
  PacketWriter b = a;
  b.header.type = 1;
  put("a.pkt", a.bytes());
  put("b.pkt", b.bytes());
  const std::string rejected = incorrect(packetPath("b.pkt"));
  for (int level : {0, 2, 3, 6, 7}) {
    SCOPED_TRACE("level " + std::to_string(level));
    std::string expected;
    for (const std::string &name : listing()) {
      if (level >= 3) expected += "Deb3: Process " + name + " file\n";
      if (name == "b.pkt") expected += rejected;
      if (name == "a.pkt" && level >= 7)
        expected += "Deb7: Message in area: MY.ECHO\nDeb7: Message in area: %s%n.ECHO\n";
    }
    expected += "Scan 2 messages in 2 packets\n";
    run.settings.debugLevel = level;
    openLog();
    Output o = scan();
    EXPECT_EQ(o.out, "Scan .pkt-files ..OK\n");
    EXPECT_EQ(o.err, rejected);
    EXPECT_EQ(logText(), textMode(expected));
  }
}

TEST_F(ScannerTest, EmptyDirectoryAndNamesThatAreNotPackets) {
  addArea(1, "MY.ECHO");
  PacketWriter w = packet();
  w.addEcho("MY.ECHO", {"25/3 100/7"});
  put("a.pkt.bak", w.bytes());
  put("pkt", w.bytes());
  fs::create_directory(packetPath("dir.pkt"));
  openLog();
  Output o = scan();
  EXPECT_EQ(o.out, "Scan .pkt-files OK\n");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(logText(), textMode("Scan 0 messages in 0 packets\n"));
}

// A packet directory that cannot be read is named on standard error and in
// the log; the scan goes on with no packets.
TEST_F(ScannerTest, DirectoryThatCannotBeOpenedIsNamed) {
  addArea(1, "MY.ECHO");
  put("file", "not a directory");
  for (const std::string &dir : {at("missing"), packetPath("file")}) {
    SCOPED_TRACE(dir);
    run.settings.packetDir = dir;
    openLog();
    Output o = scan();
    EXPECT_EQ(o.out, "Scan .pkt-files OK\n");
    EXPECT_EQ(o.err, "Can not open directory " + dir + "\n");
    EXPECT_EQ(logText(), textMode("Can not open directory " + dir + "\n"));
  }
}

TEST_F(ScannerTest, DirectoryWithOrWithoutSeparatorAndLetterCaseOfNames) {
  Area &area = addArea(1, "MY.ECHO");
  PacketWriter w = packet();
  w.addEcho("MY.ECHO", {"25/3 100/7"});
  PacketWriter bad = w;
  bad.header.day = 0;
  put("B.PKT", w.bytes());
  put("a.Pkt", bad.bytes());
  const std::vector<std::string> names = listing();
  ASSERT_EQ(names.size(), 2u);
  const std::string rejected = incorrect(packetPath("a.Pkt"));
  std::string expected;
  for (const std::string &name : names)
    expected += "Deb3: Process " + name + " file\n" + (name == "a.Pkt" ? rejected : "");
  expected += "Scan 1 messages in 2 packets\n";
  for (const std::string &dir : {root(), root() + platform::kDirSeparator}) {
    SCOPED_TRACE(dir);
    clearLinks(area);
    run.settings.packetDir = dir;
    run.settings.debugLevel = 3;
    openLog();
    Output o = scan();
    EXPECT_EQ(o.err, rejected);
    EXPECT_EQ(links(area), (std::vector<std::string>{"25/3>100/7"}));
    EXPECT_EQ(logText(), textMode(expected));
  }
}

TEST_F(ScannerTest, EmptyPacketPathSearchesTheRootNotTheCurrentDirectory) {
  Area &area = addArea(1, "MY.ECHO");
  PacketWriter w = packet();
  w.addEcho("MY.ECHO", {"25/3 100/7"});
  put("a.pkt", w.bytes());  // in the current directory
  run.settings.packetDir = "";
  scan();
  EXPECT_EQ(area.links.size(), 0);
}

// The other strings are passed over whatever their length, and a text of
// any length gives its PATH: lines at its end, its start and between.
TEST_F(ScannerTest, TextsOfAnyLengthGiveTheirPath) {
  Area &area = addArea(1, "MY.ECHO");
  const std::string head = "AREA:MY.ECHO\r";
  auto ofLength = [&](std::size_t length, const std::string &path) {
    std::string tail = "\r\x01PATH: " + path;
    return head + std::string(length - head.size() - tail.size(), 'x') + tail;
  };
  PacketWriter w = packet();
  w.add(message(head + "\x01PATH: 5/5 6\r" + std::string(300000, 'x')));
  w.add(message(head + std::string(300000, 'x') + "\r\x01PATH: 9/9 10\r"));
  PackedMessage longSubject = message(etest::echoText("MY.ECHO", {"1/1 2"}));
  longSubject.subject = std::string(500000, 's');
  longSubject.to = std::string(240000, 't');
  w.add(longSubject);
  w.add(message(ofLength(239999, "7/7 89")));
  w.add(message(ofLength(240000, "8/8 89")));
  w.add(message(ofLength(5 * 1024 * 1024, "6/6 60")));
  const std::string megabyte(1024 * 1024, 'y');
  w.add(message(head + "\x01PATH: 11/1 2\r" + megabyte + "\r\x01PATH: 3\r" + megabyte + "\r\x01PATH: 12/4\r"));
  w.addEcho("MY.ECHO", {"25/3 100/7"});
  put("a.pkt", w.bytes());
  openLog();
  scan();
  EXPECT_EQ(links(area), (std::vector<std::string>{"5/5>5/6", "9/9>9/10", "1/1>1/2", "7/7>7/89", "8/8>8/89",
                                                   "6/6>6/60", "11/1>11/2", "11/2>11/3", "11/3>12/4", "25/3>100/7"}));
  EXPECT_EQ(logText(), textMode("Scan 8 messages in 1 packets\n"));
}

// Packets are read in blocks: a text lies within one, is joined across
// two, or is too long to be joined and passes by in pieces. Wherever a
// text begins, short, a little longer than can be joined, or long, it
// gives the same PATH and tag.
TEST_F(ScannerTest, LongTextsGiveTheSamePathWhereverTheyLie) {
  Area &area = addArea(1, "MY.ECHO");
  run.settings.debugLevel = 7;
  for (std::size_t body : {std::size_t{1000}, PacketFile::kHeadroom + 100, std::size_t{100000}}) {
    for (std::size_t shift = 0; shift <= 200 * 1024; shift += 3 * 1024 + 7) {
      SCOPED_TRACE("body " + std::to_string(body) + ", shift " + std::to_string(shift));
      const std::string text = etest::echoText("MY.ECHO", {"1/1 2", "3/3 4"}, std::string(body, 'x') + "\r");
      clearLinks(area);
      PackedMessage before = message("netmail\r");
      before.subject = std::string(shift, 's');
      PacketWriter w = packet();
      w.add(before).add(message(text)).add(message(text));
      put("a.pkt", w.bytes());
      openLog();
      scan();
      EXPECT_EQ(links(area), (std::vector<std::string>{"1/1>1/2", "1/2>3/3", "3/3>3/4"}));
      EXPECT_EQ(logText(), textMode("Deb3: Process a.pkt file\nDeb7: Message in area: MY.ECHO\n"
                                    "Deb7: Message in area: MY.ECHO\nScan 3 messages in 1 packets\n"));
    }
  }
}

// A PATH of 65536 characters is harvested whole, in a text of any length;
// a message whose PATH is longer gives no link, and the log names its
// packet (at any debug level; nothing on standard error). The packet was
// read whole all the same and is named for deletion. An area that takes
// no links takes no note either.
TEST_F(ScannerTest, PathTooLongSkipsItsMessageAndIsLogged) {
  Area &area = addArea(1, "MY.ECHO");
  addArea(2, "NONE.ECHO", -1);
  // "N/N" or "N/NN", then " N" until the PATH line's rest (with the blank
  // after its colon) is the given length.
  auto pathOf = [](int n, std::size_t restLength) {
    std::string d = std::to_string(n);
    std::string line = d + "/" + (restLength % 2 ? d + d : d);
    while (line.size() + 1 < restLength) line += " " + d;
    return line;
  };
  const std::string megabyte(1024 * 1024, 'x');
  auto longText = [&](const std::string &line) { return "AREA:MY.ECHO\r" + megabyte + "\r\x01PATH: " + line + "\r"; };
  PacketWriter w = packet();
  w.addEcho("MY.ECHO", {"25/3 100/7"});
  w.addEcho("MY.ECHO", {pathOf(5, 65536)});
  w.addEcho("MY.ECHO", {pathOf(6, 65537)});
  w.add(message(longText(pathOf(7, 65537))));
  w.add(message(longText(pathOf(8, 65536))));
  w.addEcho("NONE.ECHO", {pathOf(9, 65537)});
  w.addEcho("MY.ECHO", {"1/1 2"});
  put("a.pkt", w.bytes());
  run.settings.killPackets = 1;
  openLog();
  Output o = scan();
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(links(area), (std::vector<std::string>{"25/3>100/7", "5/5>5/5", "8/8>8/8", "1/1>1/2"}));
  const std::string skipped = "PATH too long in " + packetPath("a.pkt") + ", message skipped\n";
  EXPECT_EQ(logText(), textMode(skipped + skipped + "Scan 7 messages in 1 packets\n"));
  ASSERT_EQ(run.packetsRead.size(), 1u);
}

TEST_F(ScannerTest, TagIsCutAt1999Characters) {
  addArea(1, "MY.ECHO");
  PacketWriter w = packet();
  w.addEcho(std::string(3000, 'T'), {"25/3 100/7"}).addEcho("MY.ECHO", {"1/1 2"});
  put("a.pkt", w.bytes());
  run.settings.debugLevel = 7;
  openLog();
  scan();
  EXPECT_EQ(logText(), textMode("Deb3: Process a.pkt file\nDeb7: Message in area: " + std::string(1999, 'T') +
                                "\nDeb7: Message in area: MY.ECHO\nScan 2 messages in 1 packets\n"));
}

// Only a packet whose messages end with the closing zero word at its end
// (zero bytes may pad it) is named for deletion. One that ends early, in
// a message header or string or without the closing word, or that holds
// more than zero bytes behind it or a message of another type, is read as
// far as it goes, its links kept, named on standard error and in the log,
// and kept for the next run; a message cut short is not counted.
TEST_F(ScannerTest, OnlyAWholePacketIsNamedForDeletion) {
  Area &area = addArea(1, "MY.ECHO");
  PacketWriter w = packet();
  w.addEcho("MY.ECHO", {"25/3 100/7"});
  const std::string whole = w.bytes();
  PacketWriter open = w;
  open.zeroWord = false;
  // Type word 2 and a zero node word: the file still ends with a zero word.
  const std::string cutHeader = open.bytes() + std::string("\x02\0\0\0", 4);
  PacketWriter endsInStrings = open;
  PackedMessage cut;
  cut.date = "";
  cut.to = "";
  cut.from = etest::echoText("MY.ECHO", {"9/9 10"});
  cut.subject = "";
  endsInStrings.add(cut);
  // Header, date, to, from and subject complete, the text missing.
  std::string cutStrings = endsInStrings.bytes();
  cutStrings.resize(cutStrings.size() - 1);
  ASSERT_EQ(cutStrings.substr(cutStrings.size() - 2), std::string(2, '\0'));
  PackedMessage empty = message("");
  PacketWriter lastTextEmpty = open;
  lastTextEmpty.add(empty);
  PacketWriter otherType = w;
  PackedMessage typeThree;
  typeThree.type = 3;
  typeThree.text = etest::echoText("MY.ECHO", {"9/9 10"});
  otherType.messages.insert(otherType.messages.begin(), typeThree);
  otherType.addEcho("MY.ECHO", {"9/9 11"});
  PacketWriter second = packet();
  second.addEcho("MY.ECHO", {"9/9 12"});
  const std::string glued = whole + second.bytes().substr(58);

  struct {
    const char *name;
    std::string bytes;
    bool whole;
    int messages;
    std::vector<std::string> links;
  } cases[] = {
      {"whole", whole, true, 1, {"25/3>100/7"}},
      {"padded with zero bytes", whole + std::string(300, '\0'), true, 1, {"25/3>100/7"}},
      {"header cut", cutHeader, false, 1, {"25/3>100/7"}},
      {"strings cut", cutStrings, false, 1, {"25/3>100/7"}},
      {"no closing word", lastTextEmpty.bytes(), false, 2, {"25/3>100/7"}},
      {"a message of type 3", otherType.bytes(), false, 0, {}},
      {"a message behind the closing word", glued, false, 1, {"25/3>100/7"}},
      {"other bytes behind the closing word", whole + std::string("\x01\0\0", 3), false, 1, {"25/3>100/7"}},
  };
  run.settings.killPackets = 1;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    clearLinks(area);
    run.packetsRead.clear();
    put("a.pkt", c.bytes);
    openLog();
    Output o = scan();
    const std::string error = c.whole ? "" : unread(packetPath("a.pkt"));
    EXPECT_EQ(o.err, error);
    EXPECT_EQ(links(area), c.links);
    EXPECT_EQ(logText(), textMode(error + "Scan " + std::to_string(c.messages) + " messages in 1 packets\n"));
    EXPECT_EQ(run.packetsRead.size(), c.whole ? 1u : 0u);
  }
}

TEST_F(ScannerTest, RealPackets) {
  Area &test = addArea(1, "ETR.TEST");
  Area &second = addArea(2, "ETR.SECOND");
  Area &longWay = addArea(3, "ETR.LONG");
  std::vector<std::string> chain;
  for (int node = 1001; node < 1017; node++)
    chain.push_back("5020/" + std::to_string(node) + ">5020/" + std::to_string(node + 1));
  // Each packet's tag and the links of its PATH lines, decoded by hand.
  struct Decoded {
    const char *tag;
    Area *area;
    std::vector<std::string> links;
  };
  const std::map<std::string, Decoded> decoded = {
      {"00000004.pkt", {"ETR.TEST", &test, {}}},      // 25/3.1
      {"00000005.pkt", {"etr.second", &second, {}}},  // 100/7
      {"00000006.pkt", {"ETR.TEST", &test, {}}},      // 396/45
      {"0000000a.pkt", {"ETR.TEST", &test, {"25/3>100/7"}}},
      {"0000000b.pkt", {"ETR.TEST", &test, {"25/3>25/9"}}},
      // The point 25/3.1 gives its boss 25/3, then 3 names the boss again.
      {"00000012.pkt", {"ETR.TEST", &test, {"25/3>25/3", "25/3>100/7"}}},
      {"00000014.pkt", {"ETR.TEST", &test, {"25/3>25/3", "25/3>25/9"}}},
      {"00000029.pkt", {"ETR.LONG", &longWay, chain}},
  };
  for (const auto &d : decoded) put(d.first, etest::readFile(std::string(kRealPackets) + "/" + d.first));
  std::map<Area *, std::vector<std::string>> expectedLinks;
  std::string expectedLog;
  for (const std::string &name : listing()) {
    const Decoded &d = decoded.at(name);
    expectedLog += "Deb3: Process " + name + " file\nDeb7: Message in area: " + d.tag + "\n";
    std::vector<std::string> &known = expectedLinks[d.area];
    for (const std::string &l : d.links)
      if (std::find(known.begin(), known.end(), l) == known.end()) known.push_back(l);
  }
  run.settings.debugLevel = 7;
  openLog();
  Output o = scan();
  EXPECT_EQ(o.out, "Scan .pkt-files ........OK\n");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(links(test), expectedLinks[&test]);
  EXPECT_EQ(links(second), std::vector<std::string>{});
  EXPECT_EQ(links(longWay), chain);
  EXPECT_EQ(test.newCount, 3);
  EXPECT_EQ(longWay.newCount, 16);
  EXPECT_EQ(run.totalNew(), 19);
  EXPECT_EQ(logText(), textMode(expectedLog + "Scan 8 messages in 8 packets\n"));
}

// A real packet from 2:100/1 to the node 2:100/7 whose first message is a
// netmail (2:25/3 to 2:100/7, routed by 2:100/1), followed by echomail of
// ECHO.ONE and ECHO.TWO with the PATH 25/3 100/1 each: the netmail is passed
// over and both echomail messages give their links.
TEST_F(ScannerTest, RealPacketWithNetmailBeforeEchomail) {
  Area &one = addArea(1, "ECHO.ONE");
  Area &two = addArea(2, "ECHO.TWO");
  put("netmail-first.pkt", etest::readFile(std::string(kRealPackets) + "/netmail-first.pkt"));
  run.settings.defaultRoot = NetNode{100, 7};
  run.settings.debugLevel = 7;
  struct {
    const char *name;
    int inbound;
    std::vector<std::string> links;
  } cases[] = {
      {"as a downlink's packet", 0, {"25/3>100/1"}},
      {"as the node's inbound, Address 100/7", 1, {"25/3>100/1", "100/1>100/7"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    clearLinks(one);
    clearLinks(two);
    run.settings.inbound = c.inbound;
    openLog();
    Output o = scan();
    EXPECT_EQ(o.out, "Scan .pkt-files .OK\n");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(links(one), c.links);
    EXPECT_EQ(links(two), c.links);
    EXPECT_EQ(logText(), textMode("Deb3: Process netmail-first.pkt file\n"
                                  "Deb7: Message in area: ECHO.ONE\n"
                                  "Deb7: Message in area: ECHO.TWO\n"
                                  "Scan 3 messages in 1 packets\n"));
  }
}

// Whether a packet passes the scanner's checks, worked out from its bytes.
bool passesChecks(const std::string &b) {
  auto word = [&](std::size_t at) {
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned>(static_cast<unsigned char>(b[at + 1])) << 8;
  };
  if (b.size() < 58 || word(b.size() - 2) != 0) return false;
  return word(6) <= 12 && word(8) >= 1 && word(8) <= 31 && word(18) == 2;
}

// Whether the messages of a packet that passes the checks end with the
// closing zero word, only zero bytes behind it, worked out from its bytes.
bool wholeMessages(const std::string &b) {
  std::size_t at = 58;
  for (;;) {
    if (b.size() - at < 2) return false;
    unsigned type = static_cast<unsigned char>(b[at]) | static_cast<unsigned>(static_cast<unsigned char>(b[at + 1])) << 8;
    if (type == 0) return b.find_first_not_of('\0', at) == std::string::npos;
    if (type != 2 || b.size() - at < 14) return false;
    at += 14;
    for (int i = 0; i < 5; i++) {
      at = b.find('\0', at);
      if (at == std::string::npos) return false;
      at++;
    }
  }
}

class DamagedPacketTest : public ScannerTest {
 protected:
  // Scans one damaged packet and checks what can be told without knowing
  // its content: the console text, the rejection or the note that it could
  // not be read whole, that only a whole packet is named for deletion, and
  // that no message was counted without a whole message header in the file.
  void scanOne(const std::string &bytes) {
    put("d.pkt", bytes);
    openLog();
    run.settings.killPackets = 1;
    run.packetsRead.clear();
    Output o = scan();
    ASSERT_EQ(o.out, "Scan .pkt-files .OK\n");
    bool passes = passesChecks(bytes);
    bool whole = passes && wholeMessages(bytes);
    const std::string path = packetPath("d.pkt");
    const std::string error = !passes ? incorrect(path) : whole ? "" : unread(path);
    ASSERT_EQ(o.err, error);
    ASSERT_EQ(run.packetsRead.size(), whole ? 1u : 0u);
    std::string log = logText();
    std::string prefix = textMode(error);
    ASSERT_EQ(log.compare(0, prefix.size(), prefix), 0) << log;
    int messages = std::stoi(log.substr(prefix.size() + 5));
    ASSERT_EQ(log.substr(prefix.size()), textMode("Scan " + std::to_string(messages) + " messages in 1 packets\n"));
    ASSERT_LE(messages * 19, std::max<int>(0, static_cast<int>(bytes.size()) - 58));
  }

  void expectUniqueLinks() {
    for (int n = 0; n < run.areas.count; n++) {
      const std::vector<Link> &list = run.areas[n]->links;
      for (std::size_t i = 0; i < list.size(); i++)
        for (std::size_t j = i + 1; j < list.size(); j++) ASSERT_FALSE(compLink(&list[i], &list[j]));
    }
  }

  std::vector<std::string> realPackets() {
    std::vector<std::string> out;
    for (const auto &entry : fs::directory_iterator(kRealPackets))
      if (entry.path().extension() == ".pkt") out.push_back(etest::readFile(entry.path().string()));
    return out;
  }
};

TEST_F(DamagedPacketTest, EveryCutOfAPacket) {
  addArea(1, "MY.ECHO");
  PacketWriter w = packet();
  w.addEcho("MY.ECHO", {"25/3 100/7"}).add(message("")).addEcho("MY.ECHO", {"1/1 2"});
  const std::string whole = w.bytes();
  for (std::size_t length = 0; length <= whole.size(); length++) {
    SCOPED_TRACE(length);
    std::string cut = whole.substr(0, length);
    scanOne(cut);
    // The same cut made to end in a zero word passes the checks.
    if (length >= 58) scanOne(cut + std::string(2, '\0'));
    if (HasFatalFailure()) return;
  }
  expectUniqueLinks();
}

// A packet of many messages cut at every offset (a sample of them unless
// ETRAIL_LONG_TESTS is set): no cut is named for deletion; one that passes
// the checks keeps the links of the messages before the cut, is named as
// not read whole, and counts only those messages. The same cut ended by a
// zero word passes the checks: whole where the cut falls between messages,
// else kept the same way, a message cut in its subject or text being read
// whole (then to an early NUL) and counted.
TEST_F(DamagedPacketTest, EveryCutOfAPacketOfManyMessagesIsKept) {
  addArea(1, "MY.ECHO");
  const bool longSweep = std::getenv("ETRAIL_LONG_TESTS") != nullptr;
  const int messageCount = longSweep ? 1000 : 120;
  PacketWriter w = packet();
  struct Place {
    std::size_t subject, end;  // where its subject begins, where it ends
    std::string link;          // "" for netmail
  };
  std::vector<Place> places;
  std::size_t at = 58;
  for (int i = 0; i < messageCount; i++) {
    std::string n = std::to_string(i + 1);
    bool netmail = i % 7 == 3;
    PackedMessage m = message(netmail ? "Hello\r" : etest::echoText("MY.ECHO", {"1/" + n + " 2/" + n}));
    if (i % 5 == 1) m.to = m.subject = "";  // zero bytes within the message
    m.from = std::string(static_cast<std::size_t>(i % 4), 'f');
    w.add(m);
    std::size_t subject = at + 14 + m.date.size() + m.to.size() + m.from.size() + 3;
    at = subject + m.subject.size() + m.text.size() + 2;
    places.push_back(Place{subject, at, netmail ? "" : "1/" + n + ">2/" + n});
  }
  const std::string whole = w.bytes();
  ASSERT_EQ(whole.size(), at + 2);
  const std::string path = packetPath("d.pkt");
  run.settings.killPackets = 1;
  auto scanCut = [&](const std::string &bytes) {
    put("d.pkt", bytes);
    clearLinks(*run.areas[0]);
    run.packetsRead.clear();
    openLog();
    return scan();
  };
  std::size_t stride = longSweep ? 1 : 11;
  std::size_t k = 0;  // messages wholly before the cut
  for (std::size_t length = 58; length < whole.size(); length++) {
    while (k < places.size() && places[k].end <= length) k++;
    // Every offset of the first, middle and last messages.
    bool near = k < 2 || k + 2 > places.size() || k == places.size() / 2;
    if (!near && length % stride != 0) continue;
    SCOPED_TRACE("cut at " + std::to_string(length) + ", " + std::to_string(k) + " messages before");
    std::vector<std::string> before;
    for (std::size_t i = 0; i < k; i++)
      if (!places[i].link.empty()) before.push_back(places[i].link);

    const std::string cut = whole.substr(0, length);
    bool passes = passesChecks(cut);
    Output o = scanCut(cut);
    const std::string error = passes ? unread(path) : incorrect(path);
    ASSERT_EQ(o.err, error);
    ASSERT_TRUE(run.packetsRead.empty());
    ASSERT_EQ(links(*run.areas[0]), passes ? before : std::vector<std::string>{});
    ASSERT_EQ(logText(), textMode(error + "Scan " + std::to_string(passes ? k : 0) + " messages in 1 packets\n"));

    o = scanCut(cut + std::string(2, '\0'));
    // The closing word cut: zero bytes behind it.
    bool between = length == 58 || (k > 0 && places[k - 1].end == length) || k == places.size();
    bool cutReadWhole = !between && length >= places[k].subject;
    std::vector<std::string> got = links(*run.areas[0]);
    ASSERT_EQ(o.err, between ? "" : unread(path));
    ASSERT_EQ(run.packetsRead.size(), between ? 1u : 0u);
    ASSERT_GE(got.size(), before.size());
    ASSERT_LE(got.size(), before.size() + (cutReadWhole ? 1 : 0));
    ASSERT_TRUE(std::equal(before.begin(), before.end(), got.begin()));
    ASSERT_EQ(logText(), textMode((between ? "" : unread(path)) + "Scan " + std::to_string(k + (cutReadWhole ? 1 : 0)) +
                                  " messages in 1 packets\n"));
  }
}

TEST_F(DamagedPacketTest, RandomMutationsOfRealPackets) {
  addArea(1, "ETR.TEST");
  addArea(2, "ETR.LONG");
  addArea(3, "ETR.SECOND");
  const std::vector<std::string> originals = realPackets();
  ASSERT_FALSE(originals.empty());
  std::mt19937 random(4021);
  for (int round = 0; round < 3000; round++) {
    SCOPED_TRACE(round);
    std::string bytes = originals[random() % originals.size()];
    int changes = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < changes && !bytes.empty(); i++) {
      std::size_t at = random() % bytes.size();
      switch (random() % 5) {
        case 0:
          bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8)));
          break;
        case 1:
          bytes[at] = static_cast<char>(random() % 256);
          break;
        case 2:
          bytes[at] = '\0';
          break;
        case 3:
          bytes.insert(at, 1, static_cast<char>(random() % 256));
          break;
        default:
          bytes.resize(at);
          break;
      }
    }
    // Most mutations would fail the checks; keep half of the packets
    // sound so that their messages are walked.
    if (round % 2 == 0 && bytes.size() >= 58) {
      bytes[6] = 11;
      bytes[7] = 0;
      bytes[8] = 22;
      bytes[9] = 0;
      bytes[18] = 2;
      bytes[19] = 0;
      bytes += std::string(2, '\0');
    }
    scanOne(bytes);
    if (HasFatalFailure()) return;
  }
  expectUniqueLinks();
}

TEST_F(DamagedPacketTest, MessagesWithoutAnyNul) {
  addArea(1, "MY.ECHO");
  PacketWriter w = packet();
  w.zeroWord = false;
  std::string bytes = w.bytes() + std::string("\x02\0", 2) + std::string(12, '\x01') +
                      "AREA:MY.ECHO\r\x01PATH: 1/1 2\r" + std::string(250000, '\xFF');
  scanOne(bytes);
  scanOne(bytes + std::string(2, '\0'));
}

}  // namespace

namespace {

// With Loops, the log names after the scan's entry each loop that the
// PATHs showed: per area in configuration order, each loop once, in the
// order first seen, with the systems from a system's place to its next
// one and the number of messages that showed it.
TEST_F(ScannerTest, LoopsAreNamedAfterTheScanEntry) {
  struct Message {
    const char *tag;
    std::vector<std::string> pathLines;
  };
  const struct {
    const char *name;
    std::vector<Message> messages;
    std::string entries;  // after "Scan ..."
  } cases[] = {
      {"no loop", {{"FIDO.SYSOP", {"25/3 100/7 1"}}, {"NET.CHAT", {"5020/1017 1016", "1"}}}, ""},
      {"two systems, the same loop begun elsewhere",
       {{"FIDO.SYSOP", {"100/7 12 7 1"}},
        {"FIDO.SYSOP", {"100/12 100/7 100/12 100/1"}},
        {"FIDO.SYSOP", {"100/7 12 7"}}},
       "Loop in FIDO.SYSOP: 100/7 100/12 100/7 (3 messages)\n"},
      {"four systems, over two PATH lines",
       {{"FIDO.SYSOP", {"25/3 100/7 5020/1", "1016 25/3 100/1"}}},
       "Loop in FIDO.SYSOP: 25/3 100/7 5020/1 5020/1016 25/3 (1 messages)\n"},
      {"round a loop three times in one PATH",
       {{"FIDO.SYSOP", {"100/7 12 7 12 7 12 7 1"}}},
       "Loop in FIDO.SYSOP: 100/7 100/12 100/7 (1 messages)\n"},
      {"two loops in one PATH",
       {{"NET.CHAT", {"5020/1 2 1 3 1"}}},
       "Loop in NET.CHAT: 5020/1 5020/2 5020/1 (1 messages)\n"
       "Loop in NET.CHAT: 5020/1 5020/3 5020/1 (1 messages)\n"},
      {"the other way round is another loop",
       {{"FIDO.SYSOP", {"25/3 9 1 3"}}, {"FIDO.SYSOP", {"25/3 1 9 3"}}},
       "Loop in FIDO.SYSOP: 25/3 25/9 25/1 25/3 (1 messages)\n"
       "Loop in FIDO.SYSOP: 25/3 25/1 25/9 25/3 (1 messages)\n"},
      {"a loop inside a loop",
       {{"FIDO.SYSOP", {"1/1 2 3 2 1"}}},
       "Loop in FIDO.SYSOP: 1/2 1/3 1/2 (1 messages)\n"
       "Loop in FIDO.SYSOP: 1/1 1/2 1/3 1/2 1/1 (1 messages)\n"},
      {"tokens resolved as harvested: a point, a zone",
       {{"FIDO.SYSOP", {"100/7 12 100/7.1 2:100/7"}}},
       "Loop in FIDO.SYSOP: 100/7 100/12 100/7 (1 messages)\n"},
      {"a system twice in a row is no loop", {{"FIDO.SYSOP", {"100/5.1 5 12 1"}}, {"FIDO.SYSOP", {"100/7 7 7"}}}, ""},
      {"areas in configuration order, loops as first seen",
       {{"NET.CHAT", {"5020/1 2 1"}},
        {"FIDO.SYSOP", {"100/7 12 7"}},
        {"FIDO.SYSOP", {"25/3 1 3"}},
        {"NET.CHAT", {"5020/2 1 2"}}},
       "Loop in FIDO.SYSOP: 100/7 100/12 100/7 (1 messages)\n"
       "Loop in FIDO.SYSOP: 25/3 25/1 25/3 (1 messages)\n"
       "Loop in NET.CHAT: 5020/1 5020/2 5020/1 (2 messages)\n"},
  };
  Area &sysop = addArea(1, "FIDO.SYSOP");
  Area &chat = addArea(2, "NET.CHAT");
  run.settings.loops = 1;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    clearLinks(sysop);
    clearLinks(chat);
    PacketWriter w = packet();
    for (const Message &m : c.messages) w.addEcho(m.tag, m.pathLines);
    put("a.pkt", w.bytes());
    openLog();
    Output o = scan();
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(logText(),
              textMode("Scan " + std::to_string(c.messages.size()) + " messages in 1 packets\n" + c.entries));
  }
}

// Naming loops changes nothing else; without the keyword, or without a
// log, no loop is looked for.
TEST_F(ScannerTest, LoopsChangeNoLinkAndNeedTheKeywordAndALog) {
  Area &area = addArea(1, "FIDO.SYSOP");
  PacketWriter w = packet();
  w.addEcho("FIDO.SYSOP", {"100/7 12 7 1"});
  put("a.pkt", w.bytes());
  for (int loops : {0, 1}) {
    SCOPED_TRACE(loops);
    clearLinks(area);
    run.settings.loops = loops;
    openLog();
    scan();
    EXPECT_EQ(links(area), (std::vector<std::string>{"100/7>100/12", "100/12>100/7", "100/7>100/1"}));
    EXPECT_EQ(logText(), textMode(loops ? "Scan 1 messages in 1 packets\n"
                                          "Loop in FIDO.SYSOP: 100/7 100/12 100/7 (1 messages)\n"
                                        : "Scan 1 messages in 1 packets\n"));
  }
  run.logFile.reset();
  clearLinks(area);
  EXPECT_EQ(scan().err, "");
  EXPECT_EQ(area.links.size(), 3);
}

// Every scan hands each area the loops its PATHs showed, with the run's
// day, to be kept in the area's loops file: with or without the keyword.
TEST_F(ScannerTest, EachAreaKeepsTheLoopsOfTheScan) {
  Area &sysop = addArea(1, "FIDO.SYSOP");
  Area &chat = addArea(2, "NET.CHAT");
  PacketWriter w = packet();
  w.addEcho("FIDO.SYSOP", {"100/7 12 7 1"});
  w.addEcho("FIDO.SYSOP", {"100/12 7 12"});
  w.addEcho("NET.CHAT", {"5020/1 2 3"});
  put("a.pkt", w.bytes());
  for (int loops : {0, 1}) {
    SCOPED_TRACE(loops);
    run.settings.loops = loops;
    sysop.loops.clear();
    EXPECT_EQ(scan().err, "");
    ASSERT_EQ(sysop.loops.size(), 1u);
    EXPECT_EQ(LoopRecorder::text(LoopRecorder::Loop{sysop.loops[0].systems, 0, 0}), "100/7 100/12 100/7");
    EXPECT_EQ(sysop.loops[0].lastSeen, kPinnedDay);
    EXPECT_EQ(sysop.loops[0].messages, 2u);
    EXPECT_TRUE(chat.loops.empty());
  }
}

// The loops kept per area, and the systems looked at per message, are
// bounded: a packet of hostile PATHs cannot make a run's memory or time
// grow without end. What is not named is counted.
TEST_F(ScannerTest, LoopsBeyondTheBoundsAreCountedNotNamed) {
  addArea(1, "FIDO.SYSOP");
  run.settings.loops = 1;
  PacketWriter w = packet();
  // 1,001 distinct loops, one per message.
  for (int i = 2; i <= 1002; i++) w.addEcho("FIDO.SYSOP", {"1/1 " + std::to_string(i) + " 1"});
  // One PATH up to 100 systems and down again: loops of 3, 5, 7 ...
  // systems (100 twice in a row is none), of which the first 63 take
  // 4,095 of the 4,096 systems looked at per message.
  std::string upAndDown = "2/1";
  for (int i = 2; i <= 100; i++) upAndDown += " " + std::to_string(i);
  for (int i = 100; i >= 1; i--) upAndDown += " " + std::to_string(i);
  put("a.pkt", w.bytes());
  PacketWriter second = packet();
  Area &other = addArea(2, "NET.CHAT");
  second.addEcho("NET.CHAT", {upAndDown});
  put("b.pkt", second.bytes());
  openLog();
  scan();
  // The log's lines, without their ends (CR LF on Windows).
  const std::string log = logText(), lineEnd = textMode("\n");
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = log.find(lineEnd, at)) != std::string::npos; at = end + lineEnd.size())
    lines.push_back(log.substr(at, end - at));
  ASSERT_EQ(lines.size(), 1u + 1000 + 1 + 63 + 1);
  EXPECT_EQ(lines[1], "Loop in FIDO.SYSOP: 1/1 1/2 1/1 (1 messages)");
  EXPECT_EQ(lines[1000], "Loop in FIDO.SYSOP: 1/1 1/1001 1/1 (1 messages)");
  EXPECT_EQ(lines[1001], "Loops not named in FIDO.SYSOP: 1 messages");
  EXPECT_EQ(lines[1002], "Loop in NET.CHAT: 2/99 2/100 2/100 2/99 (1 messages)");
  EXPECT_EQ(lines[1064].substr(0, 32), "Loop in NET.CHAT: 2/37 2/38 2/39");
  EXPECT_EQ(lines[1065], "Loops not named in NET.CHAT: 1 messages");
  // 99 links up, 100/100 to itself, 99 down: all merged.
  EXPECT_EQ(other.newCount, 199);
}

}  // namespace
