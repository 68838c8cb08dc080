// LinkIndex: brings the first link of an area's list with given addresses
// up to a day without walking the list.
#ifndef ETRAIL_LINKDB_LINK_INDEX_H
#define ETRAIL_LINKDB_LINK_INDEX_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lib/net_node.h"
#include "lib/probe_table.h"
#include "linkdb/link.h"

// A link's four addresses as one number: equal exactly when compLink
// (linkdb/harvest.h) calls two links equal.
inline std::uint64_t addressKey(const Link &link) {
  return static_cast<std::uint64_t>(packNetNode(link.toNet, link.toNode)) << 32 |
         packNetNode(link.fromNet, link.fromNode);
}

inline std::uint64_t addressKey(const LinkPair &pair) {
  return static_cast<std::uint64_t>(packNetNode(pair.toNet, pair.toNode)) << 32 |
         packNetNode(pair.fromNet, pair.fromNode);
}

// A hash table of the first link of each address in one link list, for as
// long as links are merged into it: the list may only grow at its end
// meanwhile (links appended are added to the table at the next call), and
// must outlive the index. A slot is 8 bytes: the link's place in the list
// and a tag drawn from its addresses; the link itself is read to confirm a
// tag, so the table holds no copy of what the list holds. warm and
// locate start those reads ahead of raise, so that their memory latencies
// overlap rather than add up.
class LinkIndex {
 public:
  explicit LinkIndex(std::vector<Link> &links) : links_(links) {}
  LinkIndex(const LinkIndex &) = delete;
  LinkIndex &operator=(const LinkIndex &) = delete;

  // Finds the first link of the list, in list order, whose four addresses
  // equal those of fresh (the link that a search with compLink finds
  // first) and raises its lastSeen to day when that is later. False,
  // changing nothing, when there is no such link.
  bool raise(const LinkPair &fresh, std::uint32_t day);

  // Starts loading the slots that raising each of the count keys will
  // read first. Changes nothing that raise does.
  void warm(const LinkPair *keys, std::size_t count);

  // Starts loading the link that the slots of each of the count keys
  // name, best once warm has brought those slots in, and puts its place
  // in the list, or kNowhere, into places[i], for raise. Changes nothing
  // that raise does.
  static constexpr std::uint32_t kNowhere = 0xFFFFFFFFu;
  void locate(const LinkPair *keys, std::size_t count, std::uint32_t *places);

  // As raise(fresh, day), given the place that locate found for fresh
  // since the index was made: a link there with fresh's addresses is the
  // one raised without a search.
  bool raise(const LinkPair &fresh, std::uint32_t day, std::uint32_t place);

 private:
  void follow() {
    if (indexed_ != links_.size()) catchUp();
  }
  void catchUp();
  void insert(std::uint32_t position);

  static constexpr std::uint32_t kFree = kNowhere;
  struct Slot {
    std::uint32_t position;  // of the link in the list; kFree: no link
    std::uint32_t tag;       // of the link's addresses (tagOf)
  };
  static bool isFree(const Slot &slot) { return slot.position == kFree; }
  // The slot of the first indexed link with key's addresses, or the free
  // slot where it would go.
  Slot &slotOf(std::uint64_t key);

  std::vector<Link> &links_;
  std::size_t indexed_ = 0;  // links 0 .. indexed_ - 1 are in the table
  std::size_t used_ = 0;     // filled slots
  ProbeTable<Slot> table_;   // the first link of each address
};

#endif
