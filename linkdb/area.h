// Area: one configured echo area with its list of links (linkdb/link.h).
#ifndef ETRAIL_LINKDB_AREA_H
#define ETRAIL_LINKDB_AREA_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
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

// A loop that the area's mail ran: a system met again in one PATH.
struct StoredLoop {
  std::vector<std::uint32_t> systems;  // in PATH order, the first again at the end; net << 16 | node
  std::uint32_t lastSeen = 0;          // day number (kDate) of the last message that showed it
  std::uint32_t messages = 0;          // that showed it, over the runs that kept it
};

// An area owns what it holds and frees it with itself. Each on cache lines
// of its own: the scan merges several areas at once.
struct alignas(64) Area {
  std::string tag;                         // as configured
  std::int32_t number;                     // names the files "%d.lkd" and "%d.pth"
  std::int32_t keepDays;                   // days a link is remembered after last seen
  std::int32_t deletedCount;               // records dropped as too old
  std::int32_t newCount;                   // links added in this run
  std::optional<NetNode> root;             // none: the tree grows from the default root
  std::unique_ptr<platform::File> dbFile;  // open database, null while closed
  std::vector<Link> links;                 // insertion order
  bool unread = false;                     // its database could not be read whole: kept as it is
  std::vector<StoredLoop> loops;           // of its loops file "%d.lkp" and the scan, in the order first seen
  bool loopsLoaded = false;                // a loops file was read: written back even when no loop is left
  bool loopsUnread = false;                // its loops file could not be read whole: kept as it is

  Area(std::int32_t number, std::string tag, std::int32_t keepDays, std::optional<NetNode> root = std::nullopt);
  Area(const Area &) = delete;
  Area &operator=(const Area &) = delete;
};

// The room an area's list is given for count links, when it is read and
// each time it is full: an eighth more and a few, so that a run's new
// links seldom move the list, and its room stays close to its length,
// where doubling would leave up to as much again unused.
std::size_t listRoomFor(std::size_t count);

#endif
