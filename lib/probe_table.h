// ProbeTable: the program's one open-addressing hash table.
#ifndef ETRAIL_LIB_PROBE_TABLE_H
#define ETRAIL_LIB_PROBE_TABLE_H

#include <cstddef>
#include <cstdint>
#include <vector>

// Slots in one array of any size; a key's home is its 64-bit hash's top
// half scaled to the size, and a key that finds its home taken goes to the
// next slots in turn. What a free slot is and whether a slot holds a key
// is the caller's: probe takes both as functions. The table never grows by
// itself: the caller resets it larger and puts the slots back.
template <class Slot>
class ProbeTable {
 public:
  // size slots, each a copy of free; the old ones are released first, so
  // that both are never held at once.
  void reset(std::size_t size, const Slot &free) {
    std::vector<Slot>().swap(slots_);
    slots_.assign(size, free);
  }
  std::size_t size() const { return slots_.size(); }
  bool empty() const { return slots_.empty(); }

  std::size_t home(std::uint64_t hash) const {
    return static_cast<std::size_t>(((hash >> 32) * slots_.size()) >> 32);
  }

  // The first slot from hash's home on that is free or holds the key; the
  // table must have a free slot.
  template <class IsFree, class Holds>
  Slot &probe(std::uint64_t hash, IsFree isFree, Holds holds) {
    std::size_t at = home(hash);
    while (!isFree(slots_[at]) && !holds(slots_[at])) at = next(at);
    return slots_[at];
  }
  template <class IsFree, class Holds>
  const Slot &probe(std::uint64_t hash, IsFree isFree, Holds holds) const {
    std::size_t at = home(hash);
    while (!isFree(slots_[at]) && !holds(slots_[at])) at = next(at);
    return slots_[at];
  }

  const Slot *slotAt(std::size_t at) const { return &slots_[at]; }
  const std::vector<Slot> &slots() const { return slots_; }
  void swap(ProbeTable &other) { slots_.swap(other.slots_); }

 private:
  std::size_t next(std::size_t at) const { return at + 1 == slots_.size() ? 0 : at + 1; }

  std::vector<Slot> slots_;
};

// Multiplicative hashing: the product's top bits mix every bit of key.
inline std::uint64_t hashBits(std::uint64_t key) { return key * 0x9E3779B97F4A7C15u; }

#endif
