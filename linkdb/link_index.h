// LinkIndex: brings the first link of an area's list with given addresses
// up to a day without walking the list.
#ifndef ETRAIL_LINKDB_LINK_INDEX_H
#define ETRAIL_LINKDB_LINK_INDEX_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lib/array.h"
#include "linkdb/link.h"

// A hash table of the first link of each address, beside one link list.
// A slot holds the link's addresses and a copy of its lastSeen, so that
// most merges read no link at all; the days that do go up reach the links
// in batches, whose reads overlap. Before it reads a link, every call
// checks that the list is the one it indexed and that no link has been
// deleted anywhere since (Link::deletedCount), so it never reads a deleted
// link: links appended since are added to the table, anything else
// (another list, a shorter one, any deletion) starts it afresh and drops
// the days not yet written. Reordering the slots in place, overwriting
// them without deleting a link or lowering a lastSeen is not noticed;
// nothing does any of these to a list while links are merged into it.
class LinkIndex {
 public:
  LinkIndex() = default;
  LinkIndex(const LinkIndex &) = delete;
  LinkIndex &operator=(const LinkIndex &) = delete;

  // Finds the first link of links, in list order, whose four addresses
  // equal those of fresh (the link links.firstThat(compLink, &fresh)
  // gives) and raises its lastSeen to fresh.lastSeen when that is later:
  // at the latest when the index is next settled. False, changing
  // nothing, when there is no such link.
  bool raise(const tArray<Link> &links, const Link &fresh);

  // Writes every day raised so far into its link. Due before the list's
  // links are read, deleted or destroyed.
  void settle();

  // Starts loading the slots that raising each of the count keys will
  // read first, so that their memory latencies overlap rather than add up.
  // Changes nothing that raise does.
  void warm(const tArray<Link> &links, const Link *keys, std::size_t count);

  // Settles, forgets the list and frees the table; the next call starts
  // afresh. Due while the list still exists.
  void clear();

 private:
  // Links are only ever appended while the list is merged into; anything
  // else starts the table afresh.
  void follow(const tArray<Link> &links) {
    if (list_ != &links || indexed_ != links.count || deletions_ != Link::deletedCount()) catchUp(links);
  }
  void catchUp(const tArray<Link> &links);
  void rebuild(const tArray<Link> &links);
  void forget();
  void insert(const Link &link, std::uint32_t position);
  void makeRoom(std::size_t entries);
  std::size_t home(std::uint64_t key) const;
  std::size_t next(std::size_t at) const { return at + 1 == slots_.size() ? 0 : at + 1; }

  static constexpr std::uint32_t kFree = 0xFFFFFFFFu;
  struct Slot {
    std::uint64_t key;       // the four addresses as one number
    std::uint32_t position;  // of the link in the list; kFree: no link
    std::uint32_t seen;      // the link's lastSeen
  };

  const tArray<Link> *list_ = nullptr;
  int indexed_ = 0;              // links 0 .. indexed_ - 1 are in the table
  std::uint64_t deletions_ = 0;  // Link::deletedCount() when they were indexed
  std::size_t used_ = 0;         // filled slots
  std::vector<Slot> slots_;      // the first link of each address

  struct Raise {
    std::uint32_t position;
    std::uint32_t day;
  };
  std::vector<Raise> raises_;  // days not yet written to their links
};

#endif
