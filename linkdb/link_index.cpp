#include "linkdb/link_index.h"

#include "lib/prefetch.h"

namespace {

// A table is rebuilt when more than kFullPercent of its slots would be
// taken, at a size where kRoomyPercent are, so that probe sequences stay
// short and a table is never much larger than its links need.
constexpr std::size_t kSmallestTable = 64;
constexpr std::size_t kFullPercent = 85;
constexpr std::size_t kRoomyPercent = 70;

// Drawn from the key's halves swapped, so that keys with the same home
// rarely share a tag and a link is seldom read only to be passed over.
std::uint32_t tagOf(std::uint64_t key) { return static_cast<std::uint32_t>(hashBits(key << 32 | key >> 32) >> 32); }

}  // namespace

LinkIndex::Slot &LinkIndex::slotOf(std::uint64_t key) {
  std::uint32_t tag = tagOf(key);
  return table_.probe(hashBits(key), isFree, [this, key, tag](const Slot &slot) {
    return slot.tag == tag && addressKey(links_[slot.position]) == key;
  });
}

bool LinkIndex::raise(const LinkPair &fresh, std::uint32_t day) {
  follow();
  if (table_.empty()) return false;
  Slot &slot = slotOf(addressKey(fresh));
  if (isFree(slot)) return false;
  Link &link = links_[slot.position];
  if (link.lastSeen < day) link.lastSeen = day;
  return true;
}

void LinkIndex::warm(const LinkPair *keys, std::size_t count) {
  follow();
  if (table_.empty()) return;
  for (std::size_t i = 0; i < count; i++) prefetch(table_.slotAt(table_.home(hashBits(addressKey(keys[i])))));
}

// The first slot with the key's tag names the link that raise will most
// likely read; a later one, or none, is left to raise's search. Only
// first links are ever in the table, and a link never leaves its place
// while the index lives, so a place found stays right.
void LinkIndex::locate(const LinkPair *keys, std::size_t count, std::uint32_t *places) {
  follow();
  for (std::size_t i = 0; i < count; i++) places[i] = kNowhere;
  if (table_.empty()) return;
  for (std::size_t i = 0; i < count; i++) {
    std::uint64_t key = addressKey(keys[i]);
    std::uint32_t tag = tagOf(key);
    const Slot &slot = table_.probe(hashBits(key), isFree, [tag](const Slot &s) { return s.tag == tag; });
    if (isFree(slot)) continue;
    places[i] = slot.position;
    prefetch(&links_[slot.position]);
  }
}

bool LinkIndex::raise(const LinkPair &fresh, std::uint32_t day, std::uint32_t place) {
  if (place == kNowhere || addressKey(links_[place]) != addressKey(fresh)) return raise(fresh, day);
  Link &link = links_[place];
  if (link.lastSeen < day) link.lastSeen = day;
  return true;
}

// A table that would be too full is built afresh from the list, which
// holds every key: the old table need not be kept beside the new one.
void LinkIndex::catchUp() {
  std::size_t entries = used_ + (links_.size() - indexed_);
  if (100 * entries > kFullPercent * table_.size()) {
    std::size_t size = 100 * entries / kRoomyPercent + 1;
    if (size < kSmallestTable) size = kSmallestTable;
    table_.reset(size, Slot{kFree, 0});
    indexed_ = 0;
    used_ = 0;
  }
  for (; indexed_ < links_.size(); indexed_++) insert(static_cast<std::uint32_t>(indexed_));
}

// Leaves the table as it is when an earlier link has the same addresses:
// that one stays the first.
void LinkIndex::insert(std::uint32_t position) {
  std::uint64_t key = addressKey(links_[position]);
  Slot &slot = slotOf(key);
  if (!isFree(slot)) return;
  slot = Slot{position, tagOf(key)};
  used_++;
}
