// AreaTable: the configured areas by tag, for the packet scanner.
#ifndef ETRAIL_LINKDB_AREA_TABLE_H
#define ETRAIL_LINKDB_AREA_TABLE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lib/array.h"
#include "linkdb/area.h"
#include "platform/ascii.h"

// The configured areas by tag, letter case aside. A hub carries hundreds of
// areas whose tags share long prefixes, so a message's tag is hashed once,
// eight bytes at a time, rather than compared with every configured tag.
// Read only once made, so that any number of threads may look tags up.
class AreaTable {
 public:
  explicit AreaTable(const tArray<Area> &areas) {
    std::size_t size = 16;
    while (size < 2 * static_cast<std::size_t>(areas.count)) size *= 2;
    slots_.assign(size, Slot{nullptr, 0});
    // Last configured first: of several areas with one tag, that one wins.
    // An area whose database could not be read takes no links: they would
    // not be stored.
    for (int i = areas.count - 1; i >= 0; i--)
      if (areas[i]->tag && !areas[i]->unread) place(areas[i]);
  }

  // The area of the tag of length characters; null when none has it.
  Area *find(const char *tag, std::size_t length) const {
    for (std::size_t at = home(tag, length);; at = next(at)) {
      const Slot &slot = slots_[at];
      if (!slot.area || (slot.length == length && sameTag(slot.area->tag, tag, length))) return slot.area;
    }
  }

 private:
  struct Slot {
    Area *area;  // null: a free slot
    std::size_t length;
  };

  // Most tags come in the case they are configured in, so the bytes are
  // compared before letter case is set aside.
  static bool sameTag(const char *a, const char *b, std::size_t length) {
    return std::memcmp(a, b, length) == 0 || ascii::equal(a, b, length);
  }

  void place(Area *area) {
    std::size_t length = std::strlen(area->tag);
    std::size_t at = home(area->tag, length);
    for (; slots_[at].area; at = next(at))
      if (slots_[at].length == length && sameTag(slots_[at].area->tag, area->tag, length)) return;
    slots_[at] = Slot{area, length};
  }

  std::size_t home(const char *tag, std::size_t length) const {
    std::uint64_t h = 0x9E3779B97F4A7C15u ^ length;
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) h = mix(h, word(tag + i, 8));
    if (i < length) h = mix(h, word(tag + i, length - i));
    return static_cast<std::size_t>(h ^ h >> 29) & (slots_.size() - 1);
  }

  static std::uint64_t word(const char *bytes, std::size_t count) {
    std::uint64_t w = 0;
    std::memcpy(&w, bytes, count);
    return ascii::lower8(w);
  }

  static std::uint64_t mix(std::uint64_t h, std::uint64_t w) {
    h = (h ^ w) * 0xFF51AFD7ED558CCDu;
    return h ^ h >> 32;
  }

  std::size_t next(std::size_t at) const { return (at + 1) & (slots_.size() - 1); }

  std::vector<Slot> slots_;
};

#endif
