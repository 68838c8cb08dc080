// Area: one configured echo area with its list of links (linkdb/link.h)
// and the index that merging into the list goes through.
#ifndef ETRAIL_LINKDB_AREA_H
#define ETRAIL_LINKDB_AREA_H

#include <cstdint>
#include <cstdio>

#include "lib/array.h"
#include "linkdb/link.h"
#include "linkdb/link_index.h"

class Node;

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
  LinkIndex linkIndex;        // finds and raises links while they are merged

  Area(std::int32_t number, const char *tag, std::int32_t keepDays, Node *root);
  Area(const Area &) = delete;
  Area &operator=(const Area &) = delete;
};

#endif
