// The packet writer against packets that a real tosser wrote: the tests
// that build their packets with it see what tossers produce.
#include "tests/support/packet_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace {

using etest::PackedMessage;
using etest::PacketWriter;

const char kRealPackets[] = ETRAIL_REAL_PACKETS;

// A node's packet, from 2:25/9 to 2:100/1 with a password.
PacketWriter fromNode() {
  PacketWriter w;
  w.header = {9, 1,  2026, 11,   22, 3,    20, 23, 0,
              2, 25, 100,  0xFE, 1,  "CD", 2,  2,  etest::typeTwoPlusFill(2, 2, 0, 0, 0, 7)};
  PackedMessage m;
  m.origNode = 9;
  m.destNode = 1;
  m.origNet = 25;
  m.destNet = 100;
  m.from = "Sysop A";
  m.subject = "Hello from A";
  m.text =
      "AREA:ETR.TEST\r\x01MSGID: 2:25/3.0 29ec7600\rFirst message of ETR.TEST, posted at node A 2:25/3.\r"
      "It should reach E both via B and C and via D.\r--- CrashWrite II/Linux 1.7\r"
      " * Origin: etrail test node A (2:25/3.0)\rSEEN-BY: 25/3 9 100/1 7 463/100\r\x01PATH: 25/3 9\r";
  w.add(m);
  return w;
}

// A point's own packet, from 2:25/3.1 to its boss: the type-2 fields give
// the boss, the point number stands in the type 2+ fill.
PacketWriter fromPoint() {
  PacketWriter w;
  w.header = {3, 3, 2026, 11, 22, 3, 20, 22, 0, 2, 25, 25, 0xFE, 1, "", 2, 2, etest::typeTwoPlusFill(2, 2, 1, 0, 0, 7)};
  PackedMessage m;
  m.origNode = 3;
  m.destNode = 3;
  m.origNet = 25;
  m.destNet = 25;
  m.from = "Sysop P";
  m.subject = "Hello from the point";
  m.text =
      "AREA:ETR.TEST\r\x01MSGID: 2:25/3.1 29ec7600\rPosted at the point 2:25/3.1, whose crashmail has PATH3D.\r"
      "--- CrashWrite II/Linux 1.7\r * Origin: etrail test node P (2:25/3.1)\rSEEN-BY: 25/3\r\x01PATH: 25/3.1\r";
  w.add(m);
  return w;
}

TEST(PacketWriterTest, ReproducesRealTossersPackets) {
  const struct {
    const char *file;
    PacketWriter writer;
  } cases[] = {{"0000000b.pkt", fromNode()}, {"00000004.pkt", fromPoint()}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(c.writer.bytes(), etest::readFile(std::string(kRealPackets) + "/" + c.file));
  }
}

}  // namespace
