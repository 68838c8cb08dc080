// Harvesting the links of one echomail message from its PATH lines.
#ifndef ETRAIL_LINKDB_HARVEST_H
#define ETRAIL_LINKDB_HARVEST_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "lib/date.h"
#include "linkdb/area.h"
#include "linkdb/link_index.h"
#include "linkdb/merge_method.h"

// 1 when the four address fields of a and b are equal; lastSeen aside.
int compLink(const Link *a, const Link *b);

// Merges every pair of consecutive systems of the text's PATH lines into
// area.links as a link from the earlier to the later system, stamped
// with seenDate, unless seenDate lies more than the area's keepDays before
// today. text is NUL-terminated with CR line ends; each PATH kludge's 0x01
// is changed to 0x02 in place. A PATH text longer than kPathTextSize - 1
// characters merges nothing. With own, as pathLinks takes it.
void addThePath(const kDate &today, Area &area, char *text, const kDate &seenDate, const NetNode *own = nullptr);

// Room for the PATH text of one message, the NUL included: 64 KiB of
// text. A message whose PATH text is longer gives no link at all, rather
// than the links of a cut PATH.
constexpr std::size_t kPathTextSize = 64 * 1024 + 1;

// gatherPathText's result for a PATH text longer than kPathTextSize - 1
// characters.
constexpr std::size_t kPathTooLong = static_cast<std::size_t>(-1);

// The PATH text that addThePath merges for the text of length characters:
// the rest of every PATH kludge line, gathered into out (room for
// kPathTextSize characters, or text itself, whose start the PATH text then
// replaces; a NUL put behind it), each kludge marked used. 0 when the
// message lies more than the area's keepDays before today, or has no PATH
// text; kPathTooLong (out's content then undefined) when the PATH text
// does not fit. Touches nothing but text and out, so that threads may
// gather at once.
std::size_t gatherPathText(const kDate &today, const Area &area, char *text, std::size_t length,
                           const kDate &seenDate, char *out);

// Appends to out the links of a PATH text that gatherPathText gave for a
// message of area: a link from each system to the next; none when the first token is not "net/node". With own (inbound mode)
// every PATH is taken to end with the area's root, or with own, the
// node's address, for an area without a root: a link from the PATH's last
// system to that system follows, unless the PATH ends with it already.
// Touches nothing but out, so that threads may read PATHs at once.
void pathLinks(const Area &area, const char *path, const NetNode *own, std::vector<LinkPair> &out);

// Merges into one area's list. A merge of few links against the list's
// length reads the list once from its start, looking each link up among
// the addresses that the messages name; once an area has been read so a
// few times, or a merge brings many links, the area gets a link index
// (linkdb/link_index.h) kept to the merger's end, and each message's
// index slots, then the links they name, are fetched while the messages
// before it are merged, so that the fetches' memory latencies are
// hidden. Both raise and append the links that a search of the list
// would. A full list grows to listRoomFor (linkdb/area.h).
class IndexedAreaMerger : public AreaMerger {
 public:
  explicit IndexedAreaMerger(Area &area) : area_(area) {}
  void merge(const MessageLinks *messages, std::size_t count, std::uint32_t day) override;

 private:
  void mergeByIndex(const MessageLinks *messages, std::size_t count, std::size_t links, std::uint32_t day);
  void mergeByReading(const MessageLinks *messages, std::size_t count, std::size_t links, std::uint32_t day);

  Area &area_;
  std::unique_ptr<LinkIndex> index_;  // none until reading the list would cost more
  int readings_ = 0;                  // merges that read the whole list
};

#endif
