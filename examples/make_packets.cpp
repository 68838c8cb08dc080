// Writes the example node's inbound packets into the directory given as
// the argument. The node is 2:100/1; its areas are FIDO.SYSOP, NET.CHAT
// (drawn from 5020/1) and LOCAL.TEST.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tests/support/packet_writer.h"
#include "tests/support/test_support.h"

namespace {

using etest::PackedMessage;
using etest::PacketWriter;

// A packet from 2:net/node to the example node 2:100/1.
PacketWriter packetFrom(int net, int node, const char *password) {
  // Both zones are 2, in the header fields and in the fill, so the callers vary only the sender
  // and the password.
  PacketWriter w;
  w.header.origNet = net;
  w.header.origNode = node;
  w.header.destNet = 100;
  w.header.destNode = 1;
  w.header.origZone = 2;
  w.header.destZone = 2;
  w.header.productCode = 0xFE;
  w.header.password = password;
  w.header.fill = etest::typeTwoPlusFill(2, 2, 0, 0);
  return w;
}

PackedMessage echo(const std::string &tag, const std::string &origin, const std::string &subject,
                   const std::vector<std::string> &pathLines) {
  PackedMessage m;
  m.from = "Sysop " + origin;
  m.subject = subject;
  // Each string in pathLines becomes a PATH line of its own. The hex escape ends before the M,
  // which is no hex digit; a letter from A to F there would be drawn into it.
  m.text = etest::echoText(tag, pathLines,
                           "\x01MSGID: 2:" + origin + " 6a1b2c3d\r" + subject +
                               "\r--- make_packets\r * Origin: example (2:" + origin + ")\rSEEN-BY: 100/1 7 12\r");
  return m;
}

PackedMessage netmail(const std::string &text) {
  PackedMessage m;
  m.to = "Sysop";
  m.from = "Sysop 100/7";
  m.subject = "Netmail";
  // The text goes in as it is, without echoText, so the message names no area.
  m.text = text;
  m.attribute = 0x0001;
  return m;
}

// Writes the packet, its messages addressed like the packet itself.
void write(const std::string &dir, const char *name, PacketWriter w) {
  // w is a copy, so the caller's packet keeps its messages unaddressed. The addresses are set here
  // because echo() and netmail() do not know the packet: hub's messages all go from 100/7 to
  // 100/1.
  for (PackedMessage &m : w.messages) {
    m.origNet = w.header.origNet;
    m.origNode = w.header.origNode;
    m.destNet = w.header.destNet;
    m.destNode = w.header.destNode;
  }
  etest::writeFile(dir + "/" + name, w.bytes());
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_packets <directory>\n");
    return 1;
  }
  const std::string dir = argv[1];
  // Packets are written one after another; when one fails, those before it stay in the directory.
  try {
    PacketWriter hub = packetFrom(100, 7, "SECRET");
    // A path entry without a net takes the net before it, so this reads 25/3, 100/7, 100/1.
    hub.add(echo("FIDO.SYSOP", "25/3", "Two hops to the hub", {"25/3 100/7 1"}));
    // The second line is a bare 1, which means 100/1 only if the net is carried over from the
    // first line.
    hub.add(echo("FIDO.SYSOP", "25/30", "A path over two lines", {"25/30 25/3 100/7", "1"}));
    write(dir, "00000001.pkt", hub);

    PacketWriter loop = packetFrom(100, 12, "LOOP");
    // 100/12 stands in the path twice, before and after 100/7.
    loop.add(echo("FIDO.SYSOP", "100/12", "Round the loop", {"100/12 100/7 100/12 1"}));
    // The path starts at a point and goes on to its own node: 100/5.1, 100/5, 100/12, 100/1.
    loop.add(echo("LOCAL.TEST", "100/5.1", "From a point", {"100/5.1 5 12 1"}));
    write(dir, "00000002.pkt", loop);

    PacketWriter chat = packetFrom(5020, 1, "");
    // The net carried over is 5020, so the last entry is 5020/1, the sender of the packet, and not
    // the example node.
    chat.add(echo("NET.CHAT", "5020/1017", "Into net 5020", {"5020/1017 1016 1"}));
    // Here the path does end at the example node, which therefore needs its net written out:
    // 5020/1 is followed by 100/1.
    chat.add(echo("NET.CHAT", "5020/1018", "A longer way", {"5020/1018 1017", "1016 1 100/1"}));
    write(dir, "00000003.pkt", chat);

    PacketWriter mixed = packetFrom(100, 7, "SECRET");
    // This area is not one of the node's; the message behind it is in one that is, so a reader
    // must get past the first.
    mixed.add(echo("UNKNOWN.ECHO", "25/3", "Not carried here", {"25/3 100/7 1"}));
    mixed.add(echo("LOCAL.TEST", "100/7", "Local news", {"100/7 1"}));
    write(dir, "00000004.pkt", mixed);

    PacketWriter mail = packetFrom(100, 7, "SECRET");
    // The netmail comes first, so the echo message is found only by a reader that goes on after
    // it.
    mail.add(netmail("Hello from 100/7.\r"));
    mail.add(echo("FIDO.SYSOP", "100/99", "Behind netmail", {"100/99 100/7 1"}));
    write(dir, "00000005.pkt", mail);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "make_packets: %s\n", e.what());
    return 1;
  }
  return 0;
}
