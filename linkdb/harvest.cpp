#include "linkdb/harvest.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "lib/probe_table.h"
#include "lib/str.h"

namespace {

// A PATH kludge counts only at the start of a line: CR, 0x01, "PATH:".
const char kPathKludge[] = "\r\x01PATH:";
constexpr std::size_t kPathKludgeLength = sizeof kPathKludge - 1;
constexpr char kUsedKludgeMark = '\x02';

using System = NetNode;

// Two's complement reading of 32 bits, spelt out so that it is defined.
std::int32_t asSigned(std::uint32_t v) {
  return v < 0x80000000u ? static_cast<std::int32_t>(v) : -static_cast<std::int32_t>(~v) - 1;
}

bool isBlank(char c) { return c == ' '; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads "net/node" from [at, end) as "%d/%d" does: a number the text does
// not supply leaves its field unchanged. Returns how many were read.
int readNetNode(const char *at, const char *end, System &system) {
  if (!readDecimal(at, end, system.net)) return 0;
  if (at == end || *at != '/') return 1;
  ++at;
  return readDecimal(at, end, system.node) ? 2 : 1;
}

// The system a following token names: a token with "/" gives net and node
// (a missing number keeps the previous system's), one without it a node of
// the previous system's net (0 when it has no digits).
System nextSystem(const char *begin, const char *end, const System &previous) {
  System system = previous;
  if (std::memchr(begin, '/', static_cast<std::size_t>(end - begin))) {
    readNetNode(begin, end, system);
  } else {
    system.node = 0;
    readDecimal(begin, end, system.node);
  }
  return system;
}

// The usual token, digits or digits "/" digits up to a blank or the end,
// read in one pass to the same system as nextSystem gives; false for any
// other token, with at unchanged.
bool plainSystem(const char *&at, const System &previous, System &system) {
  const char *p = at;
  const char *digits = p;
  std::uint32_t first = 0;
  for (; isDigit(*p); p++) first = first * 10u + static_cast<std::uint32_t>(*p - '0');
  if (p == digits) return false;
  if (*p == '/') {
    const char *nodeDigits = ++p;
    std::uint32_t node = 0;
    for (; isDigit(*p); p++) node = node * 10u + static_cast<std::uint32_t>(*p - '0');
    if (p == nodeDigits || (*p && !isBlank(*p))) return false;
    system = System{asSigned(first), asSigned(node)};
  } else {
    if (*p && !isBlank(*p)) return false;
    system = System{previous.net, asSigned(first)};
  }
  at = p;
  return true;
}

// Low 16 bits as a two's complement number.
std::int16_t cut16(std::int32_t v) {
  std::uint16_t low = static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) & 0xFFFFu);
  return static_cast<std::int16_t>(low < 0x8000u ? static_cast<int>(low) : static_cast<int>(low) - 0x10000);
}

// Appends the rest of every PATH kludge line of the text [text, end) (from
// just after the colon to the next CR or the end) to out, and marks each
// kludge used by turning its 0x01 into 0x02. The search goes from one 0x01
// to the next, as kludges are few and lines many; the marks make one pass
// the same as searching from the start for each kludge. kPathTooLong
// beyond kPathTextSize - 1 characters, every kludge marked all the same.
// out may be text: what is gathered ends before the kludge of the rest
// that follows it, so nothing not yet searched is written over.
std::size_t gatherPath(char *text, char *end, char *out) {
  std::size_t length = 0;
  bool tooLong = false;
  for (char *p = text; (p = static_cast<char *>(std::memchr(p, kPathKludge[1], static_cast<std::size_t>(end - p))));
       p++) {
    if (p == text || p[-1] != kPathKludge[0] || end - p < static_cast<std::ptrdiff_t>(kPathKludgeLength - 1) ||
        std::memcmp(p + 1, kPathKludge + 2, kPathKludgeLength - 2) != 0)
      continue;
    *p = kUsedKludgeMark;
    char *rest = p + kPathKludgeLength - 1;
    const void *cr = std::memchr(rest, '\r', static_cast<std::size_t>(end - rest));
    std::size_t restLength = static_cast<std::size_t>((cr ? static_cast<const char *>(cr) : end) - rest);
    if (restLength > kPathTextSize - 1 - length) {
      tooLong = true;
    } else {
      std::memmove(out + length, rest, restLength);
      length += restLength;
    }
    p = rest + restLength - 1;
  }
  out[length] = '\0';
  return tooLong ? kPathTooLong : length;
}

// Finds the next token of blank-separated text from at; false when none.
bool nextToken(const char *&at, const char *&begin, const char *&end) {
  while (*at && isBlank(*at)) at++;
  if (!*at) return false;
  begin = at;
  while (*at && !isBlank(*at)) at++;
  end = at;
  return true;
}

// In inbound mode a PATH ends with the area's root, else with the node's
// address: a node with several addresses roots an area at the one its
// mail arrives for.
const System *inboundEnd(const Area &area, const System *own) {
  if (!own) return nullptr;
  return area.root ? &*area.root : own;
}

LinkPair pairLink(const System &from, const System &to) {
  return LinkPair{cut16(to.net), cut16(to.node), cut16(from.net), cut16(from.node)};
}

// The pairs of the gathered PATH text appended to pairs; none when the first token is not "net/node". With own, the PATH
// is taken to end with that system: a pair from its last system to own
// follows, unless the last system is own already.
void pathPairs(const char *path, std::vector<LinkPair> &pairs, const System *own) {
  const char *at = path;
  const char *begin;
  const char *end;
  if (!nextToken(at, begin, end)) return;
  System previous{0, 0};
  if (readNetNode(begin, end, previous) != 2) return;
  for (;;) {
    while (isBlank(*at)) at++;
    if (!*at) break;
    System current;
    if (!plainSystem(at, previous, current)) {
      nextToken(at, begin, end);
      current = nextSystem(begin, end, previous);
    }
    pairs.push_back(pairLink(previous, current));
    previous = current;
  }
  if (own) {
    LinkPair last = pairLink(previous, *own);
    if (last.toNet != last.fromNet || last.toNode != last.fromNode) pairs.push_back(last);
  }
}

}  // namespace

int compLink(const Link *a, const Link *b) {
  return a->toNet == b->toNet && a->toNode == b->toNode && a->fromNet == b->fromNet && a->fromNode == b->fromNode;
}

std::size_t gatherPathText(const kDate &today, const Area &area, char *text, std::size_t length,
                           const kDate &seenDate, char *out) {
  std::int32_t age = asSigned(today.dayNumber - seenDate.dayNumber);
  if (age > area.keepDays) return 0;
  return gatherPath(text, text + length, out);
}

void pathLinks(const Area &area, const char *path, const NetNode *own, std::vector<LinkPair> &out) {
  pathPairs(path, out, inboundEnd(area, own));
}

void addThePath(const kDate &today, Area &area, char *text, const kDate &seenDate, const NetNode *own) {
  std::vector<char> path(kPathTextSize);
  std::size_t length = gatherPathText(today, area, text, std::strlen(text), seenDate, path.data());
  if (length == 0 || length == kPathTooLong) return;
  std::vector<LinkPair> links;
  pathLinks(area, path.data(), own, links);
  MessageLinks message{links.data(), links.size()};
  IndexedAreaMerger(area).merge(&message, 1, seenDate.dayNumber);
}

namespace {

// A message's index slots are fetched this many messages before its links
// are merged, and the links those slots name this many.
constexpr std::size_t kWarmSlotsAhead = 4;
constexpr std::size_t kWarmLinksAhead = 2;

void makeRoom(std::vector<Link> &links) {
  if (links.size() == links.capacity()) links.reserve(listRoomFor(links.size()));
}

// A merge reads the list rather than build an index while it brings fewer
// links than the list's length over kReadingShare, for at most
// kReadings merges: after those, reading the list again would cost more
// than the index, made once for the rest of the scan.
constexpr std::size_t kReadingShare = 4;
constexpr int kReadings = 2;

// The addresses that one merge's links name, each with the place of the
// first link of the list that has them.
struct Wanted {
  std::uint64_t key;
  std::uint32_t position;  // LinkIndex::kNowhere: none yet
  bool used;
};

bool isFree(const Wanted &slot) { return !slot.used; }

Wanted &wantedSlot(ProbeTable<Wanted> &wanted, std::uint64_t key) {
  return wanted.probe(hashBits(key), isFree, [key](const Wanted &slot) { return slot.key == key; });
}

void raiseTo(Link &link, std::uint32_t day) {
  if (link.lastSeen < day) link.lastSeen = day;
}

}  // namespace

void IndexedAreaMerger::merge(const MessageLinks *messages, std::size_t count, std::uint32_t day) {
  std::size_t links = 0;
  for (std::size_t i = 0; i < count; i++) links += messages[i].count;
  if (links == 0) return;
  if (!index_ && readings_ < kReadings && links * kReadingShare < area_.links.size()) {
    readings_++;
    mergeByReading(messages, count, links, day);
    return;
  }
  if (!index_) index_.reset(new LinkIndex(area_.links));
  mergeByIndex(messages, count, links, day);
}

// The first link of the list with each wanted address is found by one
// pass over the list; the links are then merged in order, each raising
// its address's first link or appended as that first link.
void IndexedAreaMerger::mergeByReading(const MessageLinks *messages, std::size_t count, std::size_t links,
                                       std::uint32_t day) {
  ProbeTable<Wanted> wanted;
  wanted.reset(2 * links + 1, Wanted{0, LinkIndex::kNowhere, false});
  for (std::size_t i = 0; i < count; i++)
    for (const LinkPair *link = messages[i].links, *end = link + messages[i].count; link < end; link++) {
      std::uint64_t key = addressKey(*link);
      Wanted &slot = wantedSlot(wanted, key);
      if (!slot.used) slot = Wanted{key, LinkIndex::kNowhere, true};
    }
  std::vector<Link> &list = area_.links;
  for (std::size_t at = 0; at < list.size(); at++) {
    Wanted &slot = wantedSlot(wanted, addressKey(list[at]));
    if (slot.used && slot.position == LinkIndex::kNowhere) slot.position = static_cast<std::uint32_t>(at);
  }
  for (std::size_t i = 0; i < count; i++)
    for (const LinkPair *link = messages[i].links, *end = link + messages[i].count; link < end; link++) {
      Wanted &slot = wantedSlot(wanted, addressKey(*link));
      if (slot.position != LinkIndex::kNowhere) {
        raiseTo(list[slot.position], day);
        continue;
      }
      slot.position = static_cast<std::uint32_t>(list.size());
      makeRoom(list);
      list.push_back(linkOn(*link, day));
      area_.newCount++;
    }
}

// The index raises the link that a search of the list with compLink would
// find first, so a loaded database's duplicate records merge as they would.
// A link may repeat one added before it, so links are added as they are
// found missing.
void IndexedAreaMerger::mergeByIndex(const MessageLinks *messages, std::size_t count, std::size_t links,
                                     std::uint32_t day) {
  LinkIndex &index = *index_;
  // Where locate found each link of the messages, in order.
  std::vector<std::uint32_t> places(links);
  std::uint32_t *locating = places.data();
  const std::uint32_t *place = places.data();
  for (std::size_t i = 0; i < count + kWarmSlotsAhead; i++) {
    if (i < count) index.warm(messages[i].links, messages[i].count);
    std::size_t located = i - (kWarmSlotsAhead - kWarmLinksAhead);
    if (i >= kWarmSlotsAhead - kWarmLinksAhead && located < count) {
      index.locate(messages[located].links, messages[located].count, locating);
      locating += messages[located].count;
    }
    if (i < kWarmSlotsAhead) continue;
    const MessageLinks &m = messages[i - kWarmSlotsAhead];
    for (const LinkPair *link = m.links, *end = link + m.count; link < end; link++, place++) {
      if (index.raise(*link, day, *place)) continue;
      makeRoom(area_.links);
      area_.links.push_back(linkOn(*link, day));
      area_.newCount++;
    }
  }
}

namespace {

class IndexedMerge : public MergeMethod {
 public:
  std::size_t gather(const kDate &today, const Area &area, char *text, std::size_t length, const kDate &seenDate,
                     char *out) const override {
    return gatherPathText(today, area, text, length, seenDate, out);
  }
  void links(const Area &area, const char *path, const NetNode *own, std::vector<LinkPair> &out) const override {
    pathLinks(area, path, own, out);
  }
  std::unique_ptr<AreaMerger> merger(Area &area) const override {
    return std::unique_ptr<AreaMerger>(new IndexedAreaMerger(area));
  }
};

}  // namespace

const MergeMethod &indexedMerge() {
  static const IndexedMerge method;
  return method;
}
