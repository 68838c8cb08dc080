// The seam between the scan and the way harvested links are merged into
// the areas' lists: the product's indexed merge (linkdb/harvest.h), or
// another that must leave the same lists (the benchmark's plain one).
#ifndef ETRAIL_LINKDB_MERGE_METHOD_H
#define ETRAIL_LINKDB_MERGE_METHOD_H

#include <cstddef>
#include <memory>

#include "lib/date.h"
#include "linkdb/area.h"
#include "linkdb/loops.h"

// Merges the PATH texts of one scan, message by message, into the areas'
// lists; the lists are complete once finish has returned, and nothing
// else may touch them or the areas' newCount before.
class LinkMerger {
 public:
  virtual ~LinkMerger() = default;
  // A PATH text of length characters (a NUL behind them) that the
  // method's gather gave for a message of area, seen on seenDate; 0 adds
  // nothing. The text may change once this returns.
  virtual void addGathered(Area &area, const char *path, std::size_t length, const kDate &seenDate) = 0;
  // Completes every message added; nothing may be added after it.
  virtual void finish() = 0;
};

class MergeMethod {
 public:
  virtual ~MergeMethod() = default;
  // As gatherPathText (linkdb/harvest.h); called by several threads at once.
  virtual std::size_t gather(const kDate &today, const Area &area, char *text, std::size_t length,
                             const kDate &seenDate, char *out) const = 0;
  // A merger for a scan on the day today; threads false merges on the
  // caller's thread only. own and loops as for PathMerger.
  virtual std::unique_ptr<LinkMerger> merger(const kDate &today, bool threads, const NetNode *own,
                                             LoopRecorder *loops) const = 0;
};

// The product's merge: PathMerger through link indexes.
const MergeMethod &indexedMerge();

#endif
