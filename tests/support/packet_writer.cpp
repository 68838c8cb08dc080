/*
 * Serialises packet structures field by field into a string, and reads words and strings back from
 * such bytes. PacketWriter::bytes() puts out the header, then the messages, then the optional zero
 * word; the other builders prepare the header's fill and the message texts that go into it. Values
 * are not checked, so tests can write malformed packets.
 */
#include "tests/support/packet_writer.h"

#include <stdexcept>

namespace etest {

namespace {

// Low byte first: 463 is 0x01CF and goes out as CF 01. Higher bits are dropped.
void putWord(std::string &out, int v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

void putByte(std::string &out, int v) { out += static_cast<char>(v & 0xFF); }

std::string padded(const std::string &s, std::size_t width) {
  std::string out = s.substr(0, width);
  out.resize(width, '\0');
  return out;
}

// The order of these calls is the layout on disk: twelve words, two single bytes, 8 bytes of
// password, two zone words and 20 of fill make 58 bytes.
void putHeader(std::string &out, const PacketHeader &h) {
  for (int v : {h.origNode, h.destNode, h.year, h.month, h.day, h.hour, h.minute, h.second, h.baud, h.type, h.origNet,
                h.destNet})
    putWord(out, v);
  putByte(out, h.productCode);
  putByte(out, h.serial);
  out += padded(h.password, 8);
  putWord(out, h.origZone);
  putWord(out, h.destZone);
  out += padded(h.fill, 20);
}

// The strings go out at their full length, each ended by a NUL, so a NUL inside one would make a
// reader end that field early.
void putMessage(std::string &out, const PackedMessage &m) {
  for (int v : {m.type, m.origNode, m.destNode, m.origNet, m.destNet, m.attribute, m.cost}) putWord(out, v);
  for (const std::string *s : {&m.date, &m.to, &m.from, &m.subject}) {
    out += *s;
    out += '\0';
  }
  out += m.text;
  if (m.textTerminated) out += '\0';
}

}  // namespace

// The fields add up to the 20 bytes that putHeader reserves for the fill; a change in their widths
// would be padded or cut there.
std::string typeTwoPlusFill(int origZone, int destZone, int origPoint, int destPoint, int productHigh,
                            int minorRevision) {
  std::string out;
  putWord(out, 0);       // auxiliary net
  putWord(out, 0x0100);  // the capability word, byte-swapped
  putByte(out, productHigh);
  putByte(out, minorRevision);
  putWord(out, 0x0001);  // capability word: type 2+
  putWord(out, origZone);
  putWord(out, destZone);
  putWord(out, origPoint);
  putWord(out, destPoint);
  out += std::string(4, '\0');  // product data
  return out;
}

// The body must bring its own closing CR, or the first PATH line would run on from its last line.
std::string echoText(const std::string &tag, const std::vector<std::string> &pathLines, const std::string &body) {
  std::string text = "AREA:" + tag + "\r" + body;
  for (const std::string &line : pathLines) text += "\x01PATH: " + line + "\r";
  return text;
}

PacketWriter &PacketWriter::add(const PackedMessage &message) {
  messages.push_back(message);
  return *this;
}

PacketWriter &PacketWriter::addEcho(const std::string &tag, const std::vector<std::string> &pathLines) {
  PackedMessage m;
  m.text = echoText(tag, pathLines);
  return add(m);
}

std::string PacketWriter::bytes() const {
  std::string out;
  putHeader(out, header);
  for (const PackedMessage &m : messages) putMessage(out, m);
  // The zero stands where the next message's type word would be, which tells a reader that no
  // message follows.
  if (zeroWord) putWord(out, 0);
  return out;
}

unsigned packetWord(const std::string &bytes, std::size_t at) {
  if (at + 2 > bytes.size()) throw std::runtime_error("packet ends early");
  // The casts keep bytes from 0x80 up from being sign-extended: CF 01 reads back as 463.
  return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

// Successive calls with the same pos walk through adjacent strings. On a throw pos is unchanged.
std::string packetString(const std::string &bytes, std::size_t &pos) {
  std::size_t end = bytes.find('\0', pos);
  if (end == std::string::npos) throw std::runtime_error("unterminated string in packet");
  std::string s = bytes.substr(pos, end - pos);
  pos = end + 1;
  return s;
}

}  // namespace etest
