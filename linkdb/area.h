// Area: one configured echo area with its list of links (linkdb/link.h).
#ifndef ETRAIL_LINKDB_AREA_H
#define ETRAIL_LINKDB_AREA_H

#include <cstdint>
#include <memory>
#include <vector>

#include "linkdb/link.h"
#include "platform/file_system.h"

// A system by net and node: an area's root, from which its tree grows.
// Links and trees know systems by net and node; the zone is carried for
// what names the system to others (exports, maps).
struct NetNode {
  std::int32_t net = 0;
  std::int32_t node = 0;
  std::int32_t zone = 0;  // 0: none written; an area's root is then in the node's zone
};

// An area owns what it holds and frees it with itself.
struct Area {
  char *tag;                               // owned; the tag as configured
  std::int32_t number;                     // names the files "%d.lkd" and "%d.pth"
  std::int32_t keepDays;                   // days a link is remembered after last seen
  std::int32_t deletedCount;               // records dropped as too old
  std::int32_t newCount;                   // links added in this run
  std::unique_ptr<NetNode> root;           // null: the tree grows from the default root
  std::unique_ptr<platform::File> dbFile;  // open database, null while closed
  std::vector<Link> links;                 // insertion order
  bool unread = false;                     // its database could not be read whole: kept as it is

  Area(std::int32_t number, const char *tag, std::int32_t keepDays, std::unique_ptr<NetNode> root = nullptr);
  ~Area();
  Area(const Area &) = delete;
  Area &operator=(const Area &) = delete;
};

#endif
