#include "linkdb/link_index.h"

#include "lib/net_node.h"
#include "lib/prefetch.h"

namespace {

// A table grows when more than kFullPercent of its slots would be taken,
// to a size where kRoomyPercent are, so that probe sequences stay short
// and a table is never much larger than its links need.
constexpr std::size_t kSmallestTable = 64;
constexpr std::size_t kFullPercent = 85;
constexpr std::size_t kRoomyPercent = 70;

// Raised days are written this many at a time.
constexpr std::size_t kRaiseBatch = 64;

std::uint64_t addressKey(const Link &link) {
  return static_cast<std::uint64_t>(packNetNode(link.toNet, link.toNode)) << 32 |
         packNetNode(link.fromNet, link.fromNode);
}

}  // namespace

bool LinkIndex::raise(const Link &fresh) {
  follow();
  if (table_.empty()) return false;
  Slot &slot = slotOf(addressKey(fresh));
  if (isFree(slot)) return false;
  if (slot.seen < fresh.lastSeen) {
    slot.seen = fresh.lastSeen;
    raises_.push_back(Raise{slot.position, fresh.lastSeen});
    if (raises_.size() == kRaiseBatch) settle();
  }
  return true;
}

void LinkIndex::warm(const Link *keys, std::size_t count) {
  follow();
  if (table_.empty()) return;
  for (std::size_t i = 0; i < count; i++) prefetch(table_.slotAt(table_.home(hashBits(addressKey(keys[i])))));
}

// Two passes, so that the reads of the links overlap: the fetches, then
// the writes.
void LinkIndex::settle() {
  for (const Raise &r : raises_) prefetch(&links_[r.position]);
  for (const Raise &r : raises_) {
    Link &link = links_[r.position];
    if (link.lastSeen < r.day) link.lastSeen = r.day;
  }
  raises_.clear();
}

void LinkIndex::catchUp() {
  makeRoom(used_ + (links_.size() - indexed_));
  for (; indexed_ < links_.size(); indexed_++) insert(links_[indexed_], static_cast<std::uint32_t>(indexed_));
}
// Leaves the table as it is when an earlier link has the same addresses:
// that one stays the first.
void LinkIndex::insert(const Link &link, std::uint32_t position) {
  std::uint64_t key = addressKey(link);
  Slot &slot = slotOf(key);
  if (!isFree(slot)) return;
  slot = Slot{key, position, link.lastSeen};
  used_++;
}

void LinkIndex::makeRoom(std::size_t entries) {
  if (100 * entries <= kFullPercent * table_.size()) return;
  std::size_t size = 100 * entries / kRoomyPercent + 1;
  if (size < kSmallestTable) size = kSmallestTable;
  ProbeTable<Slot> old;
  old.reset(size, Slot{0, kFree, 0});
  old.swap(table_);
  for (const Slot &slot : old.slots())
    if (!isFree(slot)) slotOf(slot.key) = slot;
}
