// Harvesting the links of one echomail message from its PATH lines.
#ifndef ETRAIL_LINKDB_HARVEST_H
#define ETRAIL_LINKDB_HARVEST_H

#include <cstddef>
#include <cstdint>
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

// Merges the messages of a scan as addThePath does, each in three steps
// one message apart: its pairs are read and their index slots fetched;
// then they are looked up and the new links appended; then the known links
// are brought up to the day. Reading the next message hides each step's
// memory latency. Per area every step comes in message order, so after
// finish the lists are what addThePath for each message leaves. Until
// finish, nothing else may change the lists or read a lastSeen.
class PathMerger {
 public:
  // A PATH text of 1999 characters (longer ones are cut) has at most half
  // as many tokens, so this many pairs.
  static constexpr std::size_t kMostPairs = 1000;

  PathMerger();
  ~PathMerger();
  PathMerger(const PathMerger &) = delete;
  PathMerger &operator=(const PathMerger &) = delete;

  // As addThePath(area, text, seenDate), but completed only by the next
  // two calls or by finish.
  void add(Area &area, char *text, const kDate &seenDate);

  // Completes every message added.
  void finish();

 private:
  struct Harvested {
    Area *area = nullptr;
    std::uint32_t day = 0;
    std::size_t count = 0;
    Link pairs[kMostPairs];
  };
  struct Found {
    std::uint32_t day = 0;
    std::size_t count = 0;
    Link *links[kMostPairs];
  };

  void lookUp();
  void bringUp();

  std::unique_ptr<Harvested> harvested_;
  std::unique_ptr<Found> found_;
};

#endif
