// Harvesting the links of one echomail message from its PATH lines.
#ifndef ETRAIL_LINKDB_HARVEST_H
#define ETRAIL_LINKDB_HARVEST_H

#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

#include "lib/channel.h"
#include "lib/date.h"
#include "linkdb/area.h"

// 1 when the four address fields of a and b are equal; lastSeen aside.
int compLink(Link *a, Link *b);

// Merges every pair of consecutive systems of the text's PATH lines into
// area.links as a link from the earlier to the later system, stamped
// with seenDate. text is NUL-terminated with CR line ends; each PATH
// kludge's 0x01 is changed to 0x02 in place.
void addThePath(Area &area, char *text, const kDate &seenDate);

// Merges the messages of a scan as addThePath does. Their PATH texts are
// gathered at once, in batches; a full batch is read into pairs and
// merged on a thread of its own while the next one is gathered, each
// message's index slots fetched while the messages before it are merged,
// so that the fetches' memory latencies are hidden. Per area the merges
// come in message order, so after finish, and once each area's index is
// settled, the lists are what addThePath for each message leaves. Until
// then, nothing else may change the lists or read a lastSeen, newCount or
// totalNew. Where no thread can be started, batches are merged where they
// are filled.
class PathMerger {
 public:
  PathMerger();
  // Finishes, unless that has been done.
  ~PathMerger();
  PathMerger(const PathMerger &) = delete;
  PathMerger &operator=(const PathMerger &) = delete;

  // As addThePath(area, text, seenDate) for the text of length characters
  // (a NUL behind them), but completed only by finish. The text may change
  // once this returns.
  void add(Area &area, char *text, std::size_t length, const kDate &seenDate);

  // Completes every message added; nothing may be added after it.
  void finish();

 private:
  struct Batch;

  void send();
  void mergeSent();

  std::vector<std::unique_ptr<Batch>> batches_;
  Batch *filling_;
  std::unique_ptr<Channel<Batch *>> full_, empty_;
  std::thread thread_;
  bool threadTried_ = false;
  bool finished_ = false;
};

#endif
