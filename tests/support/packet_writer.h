// PacketWriter: builds the bytes of a FidoNet type-2 packet for tests and
// examples, with knobs to damage it.
#ifndef ETRAIL_TESTS_SUPPORT_PACKET_WRITER_H
#define ETRAIL_TESTS_SUPPORT_PACKET_WRITER_H

#include <string>
#include <vector>

namespace etest {

// The 58-byte packet header. Numbers go out as 16-bit little-endian words
// (product code and serial as single bytes), cut to their width.
struct PacketHeader {
  int origNode = 0;
  int destNode = 0;
  int year = 2026;
  int month = 11;  // counted from 0 as tossers write it: December
  int day = 22;
  int hour = 3;
  int minute = 20;
  int second = 22;
  int baud = 0;
  int type = 2;
  int origNet = 0;
  int destNet = 0;
  int productCode = 0;
  int serial = 0;
  std::string password;  // up to 8 bytes, padded with NULs
  int origZone = 0;
  int destZone = 0;
  std::string fill = std::string(20, '\0');  // bytes 38 to 57, padded or cut to 20
};

// The fill bytes of a type 2+ header: auxiliary net 0, the capability word
// 0x0001 with its byte-swapped copy, product code high byte and minor
// revision, zones and points again, product data 0.
std::string typeTwoPlusFill(int origZone, int destZone, int origPoint, int destPoint, int productHigh = 0,
                            int minorRevision = 0);

// One packed message: the 14-byte header and its five strings.
struct PackedMessage {
  int type = 2;
  int origNode = 0;
  int destNode = 0;
  int origNet = 0;
  int destNet = 0;
  int attribute = 0;
  int cost = 0;
  std::string date = "22 Dec 26  03:20:22";
  std::string to = "All";
  std::string from = "Sysop";
  std::string subject = "Test";
  std::string text;
  bool textTerminated = true;  // false leaves out the NUL after the text
};

// An echomail text: "AREA:" and the tag, CR, the body, then one
// "\x01PATH: " line per entry, each ended by CR.
std::string echoText(const std::string &tag, const std::vector<std::string> &pathLines,
                     const std::string &body = "Hello\r");

class PacketWriter {
 public:
  PacketHeader header;
  std::vector<PackedMessage> messages;
  bool zeroWord = true;  // false leaves out the closing zero word

  PacketWriter &add(const PackedMessage &message);
  // Adds an echomail message with echoText(tag, pathLines).
  PacketWriter &addEcho(const std::string &tag, const std::vector<std::string> &pathLines);

  // Header, messages in order, then the zero word.
  std::string bytes() const;
};

// Reading a packet's bytes back, by the format itself, for tests that
// decode what a tosser wrote: the little-endian word at at, and the
// NUL-terminated string at pos (pos moves behind its NUL). Both throw
// std::runtime_error when the bytes end first.
unsigned packetWord(const std::string &bytes, std::size_t at);
std::string packetString(const std::string &bytes, std::size_t &pos);

}  // namespace etest

#endif
