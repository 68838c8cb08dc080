// Area: one configured echo area with its link list; Link: one "system A
// passed this area's mail to system B" record, 12 bytes on disk.
#ifndef ETRAIL_LINKDB_AREA_H
#define ETRAIL_LINKDB_AREA_H

#include <cstdint>
#include <cstdio>

#include "lib/array.h"

class Node;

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

// Areas live until the process ends; so do their lists and roots.
struct Area {
  char *tag;                  // owned; the tag as configured
  std::int32_t number;        // names the files "%d.lkd" and "%d.pth"
  std::int32_t keepDays;      // days a link is remembered after last seen
  std::int32_t deletedCount;  // records dropped as too old
  std::int32_t newCount;      // links added in this run
  Node *root;                 // owned; null: the tree grows from defaultRoot
  std::FILE *dbFile;          // open database, null while closed
  tArray<Link> *links;        // owned; insertion order; made at loading

  Area(std::int32_t number, const char *tag, std::int32_t keepDays, Node *root);
  Area(const Area &) = delete;
  Area &operator=(const Area &) = delete;
};

#endif
