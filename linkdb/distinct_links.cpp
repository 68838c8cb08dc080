#include "linkdb/distinct_links.h"

#include <algorithm>

#include "linkdb/link_index.h"

namespace {

// At most half the slots are filled, so that probes stay short; a table
// of more than eight slots per link of the last file is made smaller.
constexpr std::size_t kSmallestTable = 256;

std::uint64_t hashOf(std::uint64_t key, std::uint32_t group) {
  return hashBits(key ^ (std::uint64_t{group} * 0xC2B2AE3D27D4EB4Fu));
}

}  // namespace

void DistinctLinks::clear() {
  for (std::size_t g = 0; g < groupCount_; g++) groups_[g].clear();
  groupCount_ = 0;
  if (used_ == 0 && !table_.empty()) return;
  std::size_t size = table_.size();
  if (size == 0 || (size > kSmallestTable && 8 * used_ < size))
    table_.reset(std::max(kSmallestTable, 4 * used_), Slot{0, kFree, 0});
  else
    table_.fill(Slot{0, kFree, 0});
  used_ = 0;
}

std::uint32_t DistinctLinks::newGroup() {
  if (groupCount_ == groups_.size()) groups_.emplace_back();
  return static_cast<std::uint32_t>(groupCount_++);
}

DistinctLinks::Slot &DistinctLinks::slotOf(std::uint64_t key, std::uint32_t group) {
  return table_.probe(
      hashOf(key, group), [](const Slot &slot) { return slot.group == kFree; },
      [key, group](const Slot &slot) { return slot.key == key && slot.group == group; });
}

void DistinctLinks::add(std::uint32_t group, const Link *links, std::size_t count) {
  std::vector<Link> &distinct = groups_[group];
  for (const Link *link = links, *end = links + count; link < end; link++) {
    if (2 * (used_ + 1) > table_.size()) grow();
    std::uint64_t key = addressKey(*link);
    Slot &slot = slotOf(key, group);
    if (slot.group != kFree) {
      Link &kept = distinct[slot.at];
      if (kept.lastSeen < link->lastSeen) kept.lastSeen = link->lastSeen;
      continue;
    }
    slot = Slot{key, group, static_cast<std::uint32_t>(distinct.size())};
    distinct.push_back(*link);
    used_++;
  }
}

// Every group's links hold every key, so the old table need not be kept
// beside the new one.
void DistinctLinks::grow() {
  table_.reset(std::max(kSmallestTable, 4 * (used_ + 1)), Slot{0, kFree, 0});
  for (std::uint32_t g = 0; g < groupCount_; g++)
    for (std::uint32_t at = 0; at < groups_[g].size(); at++) {
      std::uint64_t key = addressKey(groups_[g][at]);
      slotOf(key, g) = Slot{key, g, at};
    }
}
