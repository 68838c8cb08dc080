// Harvesting the links of one echomail message from its PATH lines.
#ifndef ETRAIL_LINKDB_HARVEST_H
#define ETRAIL_LINKDB_HARVEST_H

#include <cstddef>
#include <memory>

#include "lib/date.h"
#include "linkdb/area.h"

// 1 when the four address fields of a and b are equal; lastSeen aside.
int compLink(Link *a, Link *b);

// Merges every pair of consecutive systems of the text's PATH lines into
// area.links as a link from the earlier to the later system, stamped
// with seenDate. text is NUL-terminated with CR line ends; each PATH
// kludge's 0x01 is changed to 0x02 in place.
void addThePath(Area &area, char *text, const kDate &seenDate);

// Merges the messages of a scan as addThePath does, each in two steps one
// message apart: its pairs are read and their index slots fetched; with
// the next message they are merged. Reading that message hides the
// fetch's memory latency. Per area the merges come in message order, so
// after finish, and once each area's index is settled, the lists are what
// addThePath for each message leaves. Until then, nothing else may change
// the lists or read a lastSeen.
class PathMerger {
 public:
  // A PATH text of 1999 characters (longer ones are cut) has at most half
  // as many tokens, so this many pairs.
  static constexpr std::size_t kMostPairs = 1000;

  PathMerger();
  ~PathMerger();
  PathMerger(const PathMerger &) = delete;
  PathMerger &operator=(const PathMerger &) = delete;

  // As addThePath(area, text, seenDate) for the text of length characters
  // (a NUL behind them), but completed only by the next call or by finish.
  void add(Area &area, char *text, std::size_t length, const kDate &seenDate);

  // Completes every message added.
  void finish();

 private:
  struct Harvested {
    Area *area = nullptr;
    std::size_t count = 0;
    Link pairs[kMostPairs];
  };

  void merge();

  std::unique_ptr<Harvested> harvested_;
};

#endif
