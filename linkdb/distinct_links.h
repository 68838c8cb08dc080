// DistinctLinks: the links of one file put together per area as the file
// is parsed, each distinct link once.
#ifndef ETRAIL_LINKDB_DISTINCT_LINKS_H
#define ETRAIL_LINKDB_DISTINCT_LINKS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lib/probe_table.h"
#include "linkdb/link.h"

// Groups of links (one per area of a file), each keeping its distinct
// links, by their four addresses (addressKey, linkdb/link_index.h), in the
// order of their first occurrence, each with the latest lastSeen of its
// occurrences. Merging a group so leaves an area's list, days and newCount
// as merging each of its occurrences in order would (AreaMerger,
// linkdb/merge_method.h): the first occurrence of an address raises the
// list's first link with it or is appended there, the later ones only
// raise that link. The table is sized by the groups' distinct links, so it
// stays in the cache of the thread that parses, and is kept from one file
// to the next. Used by one thread at a time.
class DistinctLinks {
 public:
  // Forgets every group, keeping the room.
  void clear();
  // A new, empty group; groups are numbered from 0 in the order made.
  std::uint32_t newGroup();
  std::size_t groups() const { return groupCount_; }
  // Adds the count links to group.
  void add(std::uint32_t group, const Link *links, std::size_t count);
  // group's distinct links, in the order of their first occurrence; may be
  // swapped with another vector, which the group then holds, emptied, as
  // its room.
  std::vector<Link> &of(std::uint32_t group) { return groups_[group]; }

 private:
  static constexpr std::uint32_t kFree = 0xFFFFFFFFu;
  struct Slot {
    std::uint64_t key;
    std::uint32_t group;  // kFree: no link
    std::uint32_t at;     // in the group's links
  };
  Slot &slotOf(std::uint64_t key, std::uint32_t group);
  void grow();

  std::vector<std::vector<Link>> groups_;  // groups_[0 .. groupCount_ - 1] in use
  std::size_t groupCount_ = 0;
  std::size_t used_ = 0;  // filled slots
  ProbeTable<Slot> table_;
};

#endif
