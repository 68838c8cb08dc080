#include "linkdb/link_index.h"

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

bool sameAddresses(const Link &a, const Link &b) {
  return a.toNet == b.toNet && a.toNode == b.toNode && a.fromNet == b.fromNet && a.fromNode == b.fromNode;
}

// Multiplicative hashing: the top bits of the product mix every key bit.
std::size_t home(std::uint64_t key, int shift) {
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> shift);
}

}  // namespace

Link *LinkIndex::find(const tArray<Link> &links, const Link &key) {
  follow(links);
  if (slots_.empty()) return nullptr;
  std::size_t mask = slots_.size() - 1;
  for (std::size_t at = home(addressKey(key), shift_);; at = (at + 1) & mask) {
    Link *link = slots_[at];
    if (!link || sameAddresses(*link, key)) return link;
  }
}

void LinkIndex::warm(const tArray<Link> &links, const Link *keys, std::size_t count) {
  follow(links);
  if (slots_.empty()) return;
  std::uint32_t seen = 0;
  for (std::size_t i = 0; i < count; i++) {
    const Link *link = slots_[home(addressKey(keys[i]), shift_)];
    if (link) seen ^= link->lastSeen;
  }
  warmed_ ^= seen;
}

void LinkIndex::clear() {
  list_ = nullptr;
  indexed_ = 0;
  used_ = 0;
  shift_ = 64;
  std::vector<Link *>().swap(slots_);
}

void LinkIndex::catchUp(const tArray<Link> &links) {
  if (list_ != &links || links.count < indexed_ || deletions_ != Link::deletedCount()) rebuild(links);
  for (; indexed_ < links.count; indexed_++) insert(links, static_cast<std::uint32_t>(indexed_));
}

void LinkIndex::rebuild(const tArray<Link> &links) {
  clear();
  list_ = &links;
  deletions_ = Link::deletedCount();
}

// Leaves the table as it is when an earlier link has the same addresses:
// that one stays the first.
void LinkIndex::insert(const tArray<Link> &links, std::uint32_t position) {
  if (100 * (used_ + 1) > kFullPercent * slots_.size()) grow();
  const Link &link = *links.items[position];
  std::size_t mask = slots_.size() - 1;
  std::size_t at = home(addressKey(link), shift_);
  for (; slots_[at]; at = (at + 1) & mask)
    if (sameAddresses(*slots_[at], link)) return;
  slots_[at] = links.items[position];
  used_++;
}

void LinkIndex::grow() {
  std::vector<Link *> old;
  old.swap(slots_);
  shift_ = old.empty() ? kSmallestShift : shift_ - 1;
  slots_.assign(std::size_t{1} << (64 - shift_), nullptr);
  std::size_t mask = slots_.size() - 1;
  for (Link *link : old) {
    if (!link) continue;
    std::size_t at = home(addressKey(*link), shift_);
    while (slots_[at]) at = (at + 1) & mask;
    slots_[at] = link;
  }
}
