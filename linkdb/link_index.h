// LinkIndex: finds in an area's link list the first link with given
// addresses without walking the list.
#ifndef ETRAIL_LINKDB_LINK_INDEX_H
#define ETRAIL_LINKDB_LINK_INDEX_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lib/array.h"
#include "linkdb/link.h"

// A hash table of the first link of each address, beside one link list;
// each slot holds the link's addresses too, so that a search reads no link.
// Before it reads a link, every call checks that the list is the one it
// indexed and that no link has been deleted anywhere since
// (Link::deletedCount), so it never reads a deleted link: links appended
// since are added to the table, anything else (another list, a shorter
// one, any deletion) starts it afresh. Reordering the slots in place or
// overwriting them without deleting a link is not noticed; nothing does
// either to a list while links are merged into it.
class LinkIndex {
 public:
  LinkIndex() = default;
  LinkIndex(const LinkIndex &) = delete;
  LinkIndex &operator=(const LinkIndex &) = delete;

  // The first link of links, in list order, whose four addresses equal
  // those of key (lastSeen aside); null when there is none. The same
  // result as links.firstThat(compLink, &key).
  Link *find(const tArray<Link> &links, const Link &key);

  // Starts loading the slots that finding each of the count keys will
  // read first, so that their memory latencies overlap rather than add up.
  // Changes nothing that find returns.
  void warm(const tArray<Link> &links, const Link *keys, std::size_t count);

  // Forgets the list and frees the table; the next find starts afresh.
  void clear();

 private:
  // Links are only ever appended while the list is merged into; anything
  // else starts the table afresh.
  void follow(const tArray<Link> &links) {
    if (list_ != &links || indexed_ != links.count || deletions_ != Link::deletedCount()) catchUp(links);
  }
  void catchUp(const tArray<Link> &links);
  void rebuild(const tArray<Link> &links);
  void insert(Link *link);
  void grow();

  // A link's four addresses as one number, kept beside the link so that a
  // search compares slots without reading the links they point to.
  struct Slot {
    std::uint64_t key;
    Link *link;  // null: the slot is free
  };

  const tArray<Link> *list_ = nullptr;
  int indexed_ = 0;              // links 0 .. indexed_ - 1 are in the table
  std::uint64_t deletions_ = 0;  // Link::deletedCount() when they were indexed
  std::size_t used_ = 0;         // filled slots
  int shift_ = 64;               // 64 - log2 of the table size
  std::vector<Slot> slots_;      // the first link of each address
};

#endif
