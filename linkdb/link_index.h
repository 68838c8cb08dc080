// LinkIndex: brings the first link of an area's list with given addresses
// up to a day without walking the list.
#ifndef ETRAIL_LINKDB_LINK_INDEX_H
#define ETRAIL_LINKDB_LINK_INDEX_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lib/probe_table.h"
#include "linkdb/link.h"

// A hash table of the first link of each address in one link list, for as
// long as links are merged into it: the list may only grow at its end
// meanwhile (links appended are added to the table at the next call), and
// must outlive the index. A slot holds the link's addresses and a copy of
// its lastSeen, so that most merges read no link at all; the days that do
// go up reach the links in batches, whose reads overlap, and all of them
// by the time the index is settled or destroyed.
class LinkIndex {
 public:
  explicit LinkIndex(std::vector<Link> &links) : links_(links) {}
  // Settles.
  ~LinkIndex() { settle(); }
  LinkIndex(const LinkIndex &) = delete;
  LinkIndex &operator=(const LinkIndex &) = delete;

  // Finds the first link of the list, in list order, whose four addresses
  // equal those of fresh (the link links.firstThat(compLink, &fresh)
  // gives) and raises its lastSeen to fresh.lastSeen when that is later,
  // at the latest when the index is settled. False, changing nothing,
  // when there is no such link.
  bool raise(const Link &fresh);

  // Writes every day raised so far into its link.
  void settle();

  // Starts loading the slots that raising each of the count keys will
  // read first, so that their memory latencies overlap rather than add up.
  // Changes nothing that raise does.
  void warm(const Link *keys, std::size_t count);

 private:
  void follow() {
    if (indexed_ != links_.size()) catchUp();
  }
  void catchUp();
  void insert(const Link &link, std::uint32_t position);
  void makeRoom(std::size_t entries);

  static constexpr std::uint32_t kFree = 0xFFFFFFFFu;
  struct Slot {
    std::uint64_t key;       // the four addresses as one number
    std::uint32_t position;  // of the link in the list; kFree: no link
    std::uint32_t seen;      // the link's lastSeen
  };
  static bool isFree(const Slot &slot) { return slot.position == kFree; }
  Slot &slotOf(std::uint64_t key) {
    return table_.probe(hashBits(key), isFree, [key](const Slot &slot) { return slot.key == key; });
  }

  std::vector<Link> &links_;
  std::size_t indexed_ = 0;         // links 0 .. indexed_ - 1 are in the table
  std::size_t used_ = 0;     // filled slots
  ProbeTable<Slot> table_;  // the first link of each address

  struct Raise {
    std::uint32_t position;
    std::uint32_t day;
  };
  std::vector<Raise> raises_;  // days not yet written to their links
};

#endif
