#include "linkdb/link_index.h"

#include "lib/prefetch.h"

namespace {

// The first table has 64 slots; a table is at most 70% full, so that the
// probe sequences stay short.
constexpr int kSmallestShift = 64 - 6;
constexpr std::size_t kFullPercent = 70;

std::uint64_t addressKey(const Link &link) {
  return static_cast<std::uint64_t>(static_cast<std::uint16_t>(link.toNet)) << 48 |
         static_cast<std::uint64_t>(static_cast<std::uint16_t>(link.toNode)) << 32 |
         static_cast<std::uint64_t>(static_cast<std::uint16_t>(link.fromNet)) << 16 |
         static_cast<std::uint64_t>(static_cast<std::uint16_t>(link.fromNode));
}

// Multiplicative hashing: the top bits of the product mix every key bit.
std::size_t home(std::uint64_t key, int shift) {
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> shift);
}

}  // namespace

Link *LinkIndex::find(const tArray<Link> &links, const Link &key) {
  follow(links);
  if (slots_.empty()) return nullptr;
  std::uint64_t wanted = addressKey(key);
  std::size_t mask = slots_.size() - 1;
  for (std::size_t at = home(wanted, shift_);; at = (at + 1) & mask) {
    const Slot &slot = slots_[at];
    if (!slot.link || slot.key == wanted) return slot.link;
  }
}

void LinkIndex::warm(const tArray<Link> &links, const Link *keys, std::size_t count) {
  follow(links);
  if (slots_.empty()) return;
  for (std::size_t i = 0; i < count; i++) prefetch(&slots_[home(addressKey(keys[i]), shift_)]);
}

void LinkIndex::clear() {
  list_ = nullptr;
  indexed_ = 0;
  used_ = 0;
  shift_ = 64;
  std::vector<Slot>().swap(slots_);
}

void LinkIndex::catchUp(const tArray<Link> &links) {
  if (list_ != &links || links.count < indexed_ || deletions_ != Link::deletedCount()) rebuild(links);
  for (; indexed_ < links.count; indexed_++) insert(links.items[indexed_]);
}

void LinkIndex::rebuild(const tArray<Link> &links) {
  clear();
  list_ = &links;
  deletions_ = Link::deletedCount();
}

// Leaves the table as it is when an earlier link has the same addresses:
// that one stays the first.
void LinkIndex::insert(Link *link) {
  if (100 * (used_ + 1) > kFullPercent * slots_.size()) grow();
  std::uint64_t key = addressKey(*link);
  std::size_t mask = slots_.size() - 1;
  std::size_t at = home(key, shift_);
  for (; slots_[at].link; at = (at + 1) & mask)
    if (slots_[at].key == key) return;
  slots_[at] = Slot{key, link};
  used_++;
}

void LinkIndex::grow() {
  std::vector<Slot> old;
  old.swap(slots_);
  shift_ = old.empty() ? kSmallestShift : shift_ - 1;
  slots_.assign(std::size_t{1} << (64 - shift_), Slot{0, nullptr});
  std::size_t mask = slots_.size() - 1;
  for (const Slot &slot : old) {
    if (!slot.link) continue;
    std::size_t at = home(slot.key, shift_);
    while (slots_[at].link) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}
