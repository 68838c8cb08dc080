#include "linkdb/link_index.h"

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
  return static_cast<std::uint64_t>(static_cast<std::uint16_t>(link.toNet)) << 48 |
         static_cast<std::uint64_t>(static_cast<std::uint16_t>(link.toNode)) << 32 |
         static_cast<std::uint64_t>(static_cast<std::uint16_t>(link.fromNet)) << 16 |
         static_cast<std::uint64_t>(static_cast<std::uint16_t>(link.fromNode));
}

}  // namespace

// Multiplicative hashing takes the top 32 bits of the product, which mix
// every key bit; scaling them to the table keeps its size free.
std::size_t LinkIndex::home(std::uint64_t key) const {
  std::uint64_t hash = (key * 0x9E3779B97F4A7C15u) >> 32;
  return static_cast<std::size_t>((hash * slots_.size()) >> 32);
}

bool LinkIndex::raise(const Link &fresh) {
  follow();
  if (slots_.empty()) return false;
  std::uint64_t wanted = addressKey(fresh);
  std::size_t at = home(wanted);
  for (; slots_[at].position != kFree; at = next(at)) {
    Slot &slot = slots_[at];
    if (slot.key != wanted) continue;
    if (slot.seen < fresh.lastSeen) {
      slot.seen = fresh.lastSeen;
      raises_.push_back(Raise{slot.position, fresh.lastSeen});
      if (raises_.size() == kRaiseBatch) settle();
    }
    return true;
  }
  return false;
}

void LinkIndex::warm(const Link *keys, std::size_t count) {
  follow();
  if (slots_.empty()) return;
  for (std::size_t i = 0; i < count; i++) prefetch(&slots_[home(addressKey(keys[i]))]);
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
  std::size_t at = home(key);
  for (; slots_[at].position != kFree; at = next(at))
    if (slots_[at].key == key) return;
  slots_[at] = Slot{key, position, link.lastSeen};
  used_++;
}

void LinkIndex::makeRoom(std::size_t entries) {
  if (100 * entries <= kFullPercent * slots_.size()) return;
  std::size_t size = 100 * entries / kRoomyPercent + 1;
  if (size < kSmallestTable) size = kSmallestTable;
  std::vector<Slot> old(size, Slot{0, kFree, 0});
  old.swap(slots_);
  for (const Slot &slot : old) {
    if (slot.position == kFree) continue;
    std::size_t at = home(slot.key);
    while (slots_[at].position != kFree) at = next(at);
    slots_[at] = slot;
  }
}
