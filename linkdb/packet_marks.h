// The marks of a sound type-2 packet, tested on a packet file and on a
// packet read from a bundle alike.
#ifndef ETRAIL_LINKDB_PACKET_MARKS_H
#define ETRAIL_LINKDB_PACKET_MARKS_H

#include <cstddef>

#include "lib/bytes.h"

constexpr std::size_t kPacketHeaderSize = 58;

// header: the packet's first kPacketHeaderSize bytes; lastWord: its last
// two bytes as a word. A sound packet ends with a zero word, and its header
// gives a month of at most 12 (tossers count months from 0 or from 1), a
// day from 1 to 31 and packet type 2. Type 2+ headers pass: they differ
// only in the fill bytes.
inline bool packetMarksSound(const unsigned char *header, unsigned lastWord) {
  unsigned month = get16(header + 6), day = get16(header + 8), type = get16(header + 18);
  return lastWord == 0 && month <= 12 && day >= 1 && day <= 31 && type == 2;
}

// The same test on a whole packet of size bytes.
inline bool packetBytesSound(const unsigned char *bytes, std::size_t size) {
  return size >= kPacketHeaderSize && packetMarksSound(bytes, get16(bytes + size - 2));
}

#endif
