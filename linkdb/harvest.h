// Harvesting the links of one echomail message from its PATH lines.
#ifndef ETRAIL_LINKDB_HARVEST_H
#define ETRAIL_LINKDB_HARVEST_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "lib/date.h"
#include "lib/probe_table.h"
#include "linkdb/area.h"
#include "linkdb/link_index.h"
#include "linkdb/loops.h"
#include "linkdb/merge_method.h"

// 1 when the four address fields of a and b are equal; lastSeen aside.
int compLink(const Link *a, const Link *b);

// Merges every pair of consecutive systems of the text's PATH lines into
// area.links as a link from the earlier to the later system, stamped
// with seenDate, unless seenDate lies more than the area's keepDays before
// today. text is NUL-terminated with CR line ends; each PATH kludge's 0x01
// is changed to 0x02 in place. A PATH text longer than kPathTextSize - 1
// characters merges nothing.
void addThePath(const kDate &today, Area &area, char *text, const kDate &seenDate);

// Room for the PATH text of one message, the NUL included: 64 KiB of
// text. A message whose PATH text is longer gives no link at all, rather
// than the links of a cut PATH.
constexpr std::size_t kPathTextSize = 64 * 1024 + 1;

// gatherPathText's result for a PATH text longer than kPathTextSize - 1
// characters.
constexpr std::size_t kPathTooLong = static_cast<std::size_t>(-1);

// The PATH text that addThePath merges for the text of length characters:
// the rest of every PATH kludge line, gathered into out (room for
// kPathTextSize characters, a NUL put behind them), each kludge marked
// used. 0 when the message lies more than the area's keepDays before
// today, or has no PATH text; kPathTooLong (out's content then undefined)
// when the PATH text does not fit. Touches nothing but text and out, so
// that threads may gather at once.
std::size_t gatherPathText(const kDate &today, const Area &area, char *text, std::size_t length,
                           const kDate &seenDate, char *out);

// Merges the messages of a scan as addThePath does, in two fixed stages:
// the caller's thread gathers the PATH texts into batches, and merging
// lanes, each a thread of the merger's own from its first area to finish,
// read each full batch into pairs and merge them through a link index per
// area, each message's index slots fetched while the messages before it
// are merged, so that the fetches' memory latencies are hidden. An area
// belongs to one lane from its first message on, so per area the merges
// come in message order, and after finish the lists are what addThePath
// for each message leaves, whatever the number of lanes. Until then
// nothing else may touch the lists or the areas' newCount. A lane whose
// thread cannot be started (or every lane, when ownThread is false)
// merges its batches on the caller's thread as they fill up. With own
// (inbound mode) every PATH is taken to end with the area's root, or with
// own, the node's address, for an area without a root: a link from the
// PATH's last system to that system is merged too, unless the PATH ends
// with it already. With loops, each message's systems as
// merged (own included) are recorded too, on the lane's thread: loops may
// be read once finish has returned.
class PathMerger : public LinkMerger {
 public:
  // lanes 0: as many as the processor's cores allow (kMostLanes at most).
  explicit PathMerger(const kDate &today, bool ownThread = true, const NetNode *own = nullptr,
                      LoopRecorder *loops = nullptr, unsigned lanes = 0);
  // Finishes, unless that has been done.
  ~PathMerger() override;
  PathMerger(const PathMerger &) = delete;
  PathMerger &operator=(const PathMerger &) = delete;

  // As addThePath(today, area, text, seenDate) for the text of length
  // characters (a NUL behind them), but completed only by finish. The
  // text may change once this returns.
  void add(Area &area, char *text, std::size_t length, const kDate &seenDate);

  // The same for a PATH text of length characters that gatherPathText
  // gave for a message of area (0 adds nothing).
  void addGathered(Area &area, const char *path, std::size_t length, const kDate &seenDate) override;

  // Completes every message added and frees the link indexes; nothing may
  // be added after it.
  void finish() override;

  // Lanes beyond a few gain nothing: the caller's thread, gathering the
  // texts, then takes longer than they do.
  static constexpr unsigned kMostLanes = 4;
  static unsigned defaultLanes();

 private:
  struct Batch;
  struct Lane;

  // The area's index, made at its first message. Looked up once per
  // message on the caller's thread, so a flat table of its own.
  struct IndexSlot {
    Area *area;  // null: a free slot
    LinkIndex *index;
    Lane *lane;
  };
  IndexSlot &slotOf(Area &area);
  void take(IndexSlot &slot, std::size_t pathLength, const kDate &seenDate);
  void start(Lane &lane);
  void send(Lane &lane);
  void mergeSent(Lane &lane);

  const NetNode *own() const { return appendOwn_ ? &own_ : nullptr; }

  const std::uint32_t today_;
  const bool appendOwn_;
  const NetNode own_;
  const bool ownThreads_;
  std::vector<std::unique_ptr<LinkIndex>> indexes_;
  ProbeTable<IndexSlot> indexSlots_;
  std::vector<std::unique_ptr<Lane>> lanes_;
  LoopRecorder *const loops_;
  bool finished_ = false;
};

#endif
