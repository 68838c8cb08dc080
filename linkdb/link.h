// Link: one "system A passed this area's mail to system B" record, the
// same 12 bytes in memory and in a link database file.
#ifndef ETRAIL_LINKDB_LINK_H
#define ETRAIL_LINKDB_LINK_H

#include <cstddef>
#include <cstdint>

// On disk, little-endian, back to back with nothing between:
//   0  int16  toNet      receiving system
//   2  int16  toNode
//   4  int16  fromNet    sending system
//   6  int16  fromNode
//   8  uint32 lastSeen   day number (kDate) of the day last seen
struct Link {
  std::int16_t toNet;
  std::int16_t toNode;
  std::int16_t fromNet;
  std::int16_t fromNode;
  std::uint32_t lastSeen;
};
static_assert(sizeof(Link) == 12, "a link record is 12 bytes");

constexpr int kLinkRecordSize = 12;

// A link's four addresses without its day: what the scan holds of each
// link harvested, as every link of one scan is seen on the same day.
struct LinkPair {
  std::int16_t toNet;
  std::int16_t toNode;
  std::int16_t fromNet;
  std::int16_t fromNode;
};
static_assert(sizeof(LinkPair) == 8, "a pair is 8 bytes");

inline Link linkOn(const LinkPair &pair, std::uint32_t day) {
  return Link{pair.toNet, pair.toNode, pair.fromNet, pair.fromNode, day};
}

#endif
