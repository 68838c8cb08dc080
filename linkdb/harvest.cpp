#include "linkdb/harvest.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "lib/channel.h"
#include "lib/stage.h"
#include "lib/str.h"
#include "platform/platform.h"

namespace {

// A PATH text of length characters has at most (length + 1) / 2 tokens,
// so fewer pairs than this, with room for one more for the node's own
// system in inbound mode.
std::size_t mostPairs(std::size_t length) { return length / 2 + 2; }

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
      std::memcpy(out + length, rest, restLength);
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
  return area.root ? area.root.get() : own;
}

Link pairLink(const System &from, const System &to, std::uint32_t day) {
  return Link{cut16(to.net), cut16(to.node), cut16(from.net), cut16(from.node), day};
}

// The pairs of the gathered PATH text, stamped with day, into pairs, room
// for mostPairs of the text's length; none when the first token is not
// "net/node". With own, the PATH is taken to end with that system: a pair
// from its last system to own follows, unless the last system is own
// already.
std::size_t pathPairs(const char *path, std::uint32_t day, Link *pairs, std::size_t room, const System *own) {
  const char *at = path;
  const char *begin;
  const char *end;
  if (!nextToken(at, begin, end)) return 0;
  System previous{0, 0};
  if (readNetNode(begin, end, previous) != 2) return 0;
  std::size_t count = 0;
  while (count + 1 < room) {
    while (isBlank(*at)) at++;
    if (!*at) break;
    System current;
    if (!plainSystem(at, previous, current)) {
      nextToken(at, begin, end);
      current = nextSystem(begin, end, previous);
    }
    pairs[count++] = pairLink(previous, current, day);
    previous = current;
  }
  if (own) {
    Link last = pairLink(previous, *own, day);
    if (last.toNet != last.fromNet || last.toNode != last.fromNode) pairs[count++] = last;
  }
  return count;
}

}  // namespace

int compLink(const Link *a, const Link *b) {
  return a->toNet == b->toNet && a->toNode == b->toNode && a->fromNet == b->fromNet && a->fromNode == b->fromNode;
}

void addThePath(const kDate &today, Area &area, char *text, const kDate &seenDate) {
  PathMerger merger(today, false);
  merger.add(area, text, std::strlen(text), seenDate);
  merger.finish();
}

// A batch's gathered PATH texts, and the area, day and text of each
// message. A batch is sent once a message might not fit; a few batches in
// turn keep both threads busy.
struct PathMerger::Batch {
  // Filled to about 64 KiB, with room for the longest PATH text beyond.
  static constexpr std::size_t kTextBytes = 64 * 1024 + kPathTextSize;
  static constexpr std::size_t kMessages = 2 * 1024;

  struct Message {
    Area *area;
    LinkIndex *index;
    std::uint32_t text;  // offset of its PATH text
    std::uint32_t day;
  };

  bool roomy() const { return messageCount < kMessages && textBytes + kPathTextSize <= kTextBytes; }
  // own: the system every PATH is taken to end with, or null; loops: where
  // each message's loops go, or null; pairs: kWarmAhead + 1 lists to read
  // the messages' pairs into, grown as they need.
  void merge(const System *own, LoopRecorder *loops, std::vector<Link> *pairs);

  std::size_t messageCount = 0;
  std::size_t textBytes = 0;
  Message messages[kMessages];
  char texts[kTextBytes];
};

namespace {

constexpr std::size_t kBatches = 2;

// A message's pairs are read and their index slots fetched this many
// messages before they are merged.
constexpr std::size_t kWarmAhead = 2;

struct Pairs {
  Area *area;
  LinkIndex *index;
  const Link *links;
  std::size_t count;
};

void mergePairs(const Pairs &pairs) {
  Area &area = *pairs.area;
  for (const Link *pair = pairs.links, *end = pair + pairs.count; pair < end; pair++) {
    if (pairs.index->raise(*pair)) continue;
    area.links.push_back(*pair);
    area.newCount++;
  }
}

}  // namespace

// The index raises the link that a search of the list with compLink would
// find first, so a loaded database's duplicate records merge as they would.
// A pair may repeat one added before it, so links are added as they are
// found missing.
void PathMerger::Batch::merge(const System *own, LoopRecorder *loops, std::vector<Link> *pairs) {
  Pairs ahead[kWarmAhead + 1];
  for (std::size_t i = 0; i < messageCount + kWarmAhead; i++) {
    if (i < messageCount) {
      const Message &m = messages[i];
      std::size_t end = i + 1 < messageCount ? messages[i + 1].text : textBytes;
      std::vector<Link> &links = pairs[i % (kWarmAhead + 1)];
      std::size_t room = mostPairs(end - m.text - 1);
      if (links.size() < room) links.resize(room);
      Pairs &p = ahead[i % (kWarmAhead + 1)];
      p.area = m.area;
      p.index = m.index;
      p.links = links.data();
      p.count = pathPairs(texts + m.text, m.day, links.data(), room, inboundEnd(*m.area, own));
      m.index->warm(p.links, p.count);
      if (loops) loops->record(*m.area, p.links, p.count);
    }
    if (i >= kWarmAhead) mergePairs(ahead[(i - kWarmAhead) % (kWarmAhead + 1)]);
  }
  messageCount = 0;
  textBytes = 0;
}

// A lane: its batches, passed back and forth with its thread; the loops
// of its areas, handed to the merger's recorder at the end.
struct PathMerger::Lane {
  std::vector<std::unique_ptr<Batch>> batches;
  Batch *filling = nullptr;  // null until the lane starts
  Channel<Batch *> full, empty;
  std::vector<Link> pairs[kWarmAhead + 1];  // used by one merge at a time
  LoopRecorder loops;
  std::size_t load = 0;  // links of its areas when they were given to it
  bool threaded = false;
  StageThread thread;  // last: joined before the rest goes
};

unsigned PathMerger::defaultLanes() {
  // The caller's thread and the packet reader's keep two cores busy.
  unsigned cores = platform::usableCores();
  if (cores <= 3) return 1;
  return cores - 2 < kMostLanes ? cores - 2 : kMostLanes;
}

// A lane starts, with its thread, when it is given its first area: a scan
// of one area starts one, whatever its size; each costs less than a
// millisecond.
PathMerger::PathMerger(const kDate &today, bool ownThread, const NetNode *own, LoopRecorder *loops, unsigned lanes)
    : today_(today.dayNumber),
      appendOwn_(own != nullptr),
      own_(own ? *own : NetNode()),
      ownThreads_(ownThread),
      loops_(loops) {
  if (!ownThread)
    lanes = 1;
  else if (lanes == 0)
    lanes = defaultLanes();
  for (unsigned i = 0; i < lanes; i++) lanes_.emplace_back(new Lane);
}

void PathMerger::start(Lane &lane) {
  lane.batches.emplace_back(new Batch);
  lane.filling = lane.batches.front().get();
  // Where no thread can be started, this lane's batches are merged here.
  if (!ownThreads_ || !(lane.threaded = lane.thread.start([this, &lane] { mergeSent(lane); },
                                                          [&lane] { lane.empty.close(); })))
    return;
  for (std::size_t k = 1; k < kBatches; k++) {
    lane.batches.emplace_back(new Batch);
    lane.empty.push(lane.batches.back().get());
  }
}

// A failure finish would hand over is left to the one that unwinds here.
PathMerger::~PathMerger() {
  try {
    finish();
  } catch (...) {
  }
}

// An area's lane is the one with the fewest links so far, so that the
// large areas, which come first, spread over the lanes; a lane not yet
// started has none.
PathMerger::IndexSlot &PathMerger::slotOf(Area &area) {
  auto isFree = [](const IndexSlot &slot) { return !slot.area; };
  auto slotFor = [&](const Area *a) -> IndexSlot & {
    std::uint64_t bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(a));
    return indexSlots_.probe(hashBits(bits), isFree, [a](const IndexSlot &slot) { return slot.area == a; });
  };
  if (2 * (indexes_.size() + 1) > indexSlots_.size()) {
    ProbeTable<IndexSlot> old;
    old.reset(indexSlots_.empty() ? 16 : 2 * indexSlots_.size(), IndexSlot{nullptr, nullptr, nullptr});
    old.swap(indexSlots_);
    for (const IndexSlot &slot : old.slots())
      if (slot.area) slotFor(slot.area) = slot;
  }
  IndexSlot &slot = slotFor(&area);
  if (!slot.area) {
    indexes_.emplace_back(new LinkIndex(area.links));
    Lane *lane = lanes_.front().get();
    for (const std::unique_ptr<Lane> &other : lanes_)
      if (other->load < lane->load) lane = other.get();
    if (!lane->filling) start(*lane);
    lane->load += area.links.size() + 1;
    slot = IndexSlot{&area, indexes_.back().get(), lane};
  }
  return slot;
}

std::size_t gatherPathText(const kDate &today, const Area &area, char *text, std::size_t length,
                           const kDate &seenDate, char *out) {
  std::int32_t age = asSigned(today.dayNumber - seenDate.dayNumber);
  if (age > area.keepDays) return 0;
  return gatherPath(text, text + length, out);
}

void PathMerger::add(Area &area, char *text, std::size_t length, const kDate &seenDate) {
  std::int32_t age = asSigned(today_ - seenDate.dayNumber);
  if (age > area.keepDays) return;
  IndexSlot &slot = slotOf(area);
  Batch &batch = *slot.lane->filling;
  take(slot, gatherPath(text, text + length, batch.texts + batch.textBytes), seenDate);
}

void PathMerger::addGathered(Area &area, const char *path, std::size_t length, const kDate &seenDate) {
  if (length == 0) return;
  IndexSlot &slot = slotOf(area);
  Batch &batch = *slot.lane->filling;
  std::memcpy(batch.texts + batch.textBytes, path, length);
  batch.texts[batch.textBytes + length] = '\0';
  take(slot, length, seenDate);
}

// Takes the PATH text of pathLength characters that lies at the end of
// the slot's lane's filling batch; none for 0 or kPathTooLong.
void PathMerger::take(IndexSlot &slot, std::size_t pathLength, const kDate &seenDate) {
  if (pathLength == 0 || pathLength == kPathTooLong) return;
  Lane &lane = *slot.lane;
  Batch &batch = *lane.filling;
  batch.messages[batch.messageCount++] =
      Batch::Message{slot.area, slot.index, static_cast<std::uint32_t>(batch.textBytes), seenDate.dayNumber};
  batch.textBytes += pathLength + 1;
  if (!batch.roomy()) send(lane);
}

// A lane whose thread failed (memory) has closed its channel of empty
// batches: joining it throws what it threw.
void PathMerger::send(Lane &lane) {
  if (!lane.threaded) {
    lane.filling->merge(own(), loops_ ? &lane.loops : nullptr, lane.pairs);
    return;
  }
  lane.full.push(lane.filling);
  lane.filling = lane.empty.pop();
  if (lane.filling) return;
  lane.threaded = false;
  lane.thread.join();
  throw std::logic_error("a merging lane ended early");
}

// A lane's thread: its channel closed and empty ends it.
void PathMerger::mergeSent(Lane &lane) {
  while (Batch *batch = lane.full.pop()) {
    batch->merge(own(), loops_ ? &lane.loops : nullptr, lane.pairs);
    lane.empty.push(batch);
  }
}

// Every lane's thread is ended and joined before anything here may fail
// (memory): a closed channel ends it without a push.
void PathMerger::finish() {
  if (finished_) return;
  finished_ = true;
  std::exception_ptr failure;  // the caller's; a lane's thread writes its own
  for (const std::unique_ptr<Lane> &lane : lanes_) {
    try {
      if (lane->threaded)
        lane->full.push(lane->filling);
      else if (lane->filling)
        lane->filling->merge(own(), loops_ ? &lane->loops : nullptr, lane->pairs);
    } catch (...) {
      failure = std::current_exception();
    }
    lane->full.close();
  }
  for (const std::unique_ptr<Lane> &lane : lanes_) {
    try {
      lane->thread.join();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (loops_)
    for (const std::unique_ptr<Lane> &lane : lanes_) loops_->absorb(lane->loops);
  // Destroying an index settles it.
  indexSlots_.reset(0, IndexSlot{nullptr, nullptr, nullptr});
  indexes_.clear();
  if (failure) std::rethrow_exception(failure);
}

namespace {

class IndexedMerge : public MergeMethod {
 public:
  std::size_t gather(const kDate &today, const Area &area, char *text, std::size_t length, const kDate &seenDate,
                     char *out) const override {
    return gatherPathText(today, area, text, length, seenDate, out);
  }
  std::unique_ptr<LinkMerger> merger(const kDate &today, bool threads, const NetNode *own,
                                     LoopRecorder *loops) const override {
    return std::unique_ptr<LinkMerger>(new PathMerger(today, threads, own, loops));
  }
};

}  // namespace

const MergeMethod &indexedMerge() {
  static const IndexedMerge method;
  return method;
}
