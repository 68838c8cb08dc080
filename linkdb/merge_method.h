// The seam between the scan and the way harvested links are merged into
// the areas' lists: the product's indexed merge (linkdb/harvest.h), or
// another that must leave the same lists (the benchmark's plain one).
#ifndef ETRAIL_LINKDB_MERGE_METHOD_H
#define ETRAIL_LINKDB_MERGE_METHOD_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "lib/date.h"
#include "linkdb/area.h"

// The links that one message's PATH gave, in PATH order.
struct MessageLinks {
  const LinkPair *links;
  std::size_t count;
};

// Merges messages' links into one area's list.
class AreaMerger {
 public:
  virtual ~AreaMerger() = default;
  // Merges the links of each message in turn, each seen on day, as a
  // search of the list with compLink (linkdb/harvest.h) for each link
  // would: the link found has its lastSeen raised to day when that is
  // later, a link not found is appended with day and counted in the
  // area's newCount. The list, its days and the count are complete when
  // this returns; nothing else may touch them while it runs.
  virtual void merge(const MessageLinks *messages, std::size_t count, std::uint32_t day) = 0;
};

class MergeMethod {
 public:
  virtual ~MergeMethod() = default;
  // As gatherPathText (linkdb/harvest.h); called by several threads at once.
  virtual std::size_t gather(const kDate &today, const Area &area, char *text, std::size_t length,
                             const kDate &seenDate, char *out) const = 0;
  // As pathLinks (linkdb/harvest.h); called by several threads at once.
  virtual void links(const Area &area, const char *path, const NetNode *own, std::vector<LinkPair> &out) const = 0;
  // A merger into area's list for one scan, used by one thread at a time;
  // area outlives it.
  virtual std::unique_ptr<AreaMerger> merger(Area &area) const = 0;
};

// The product's merge: gatherPathText, pathLinks and IndexedAreaMerger.
const MergeMethod &indexedMerge();

#endif
