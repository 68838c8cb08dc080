// AreaTable: the configured areas by tag, for the packet scanner.
#ifndef ETRAIL_LINKDB_AREA_TABLE_H
#define ETRAIL_LINKDB_AREA_TABLE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lib/array.h"
#include "lib/probe_table.h"
#include "linkdb/area.h"
#include "platform/ascii.h"

// The configured areas by tag, letter case aside. A hub carries hundreds of
// areas whose tags share long prefixes, so a message's tag is hashed once,
// eight bytes at a time, rather than compared with every configured tag.
// Read only once made, so that any number of threads may look tags up.
class AreaTable {
 public:
  explicit AreaTable(const tArray<Area> &areas) {
    slots_.reset(2 * static_cast<std::size_t>(areas.count) + 1, Slot{nullptr, 0, 0});
    // Last configured first: of several areas with one tag, that one wins.
    // An area whose database could not be read takes no links: they would
    // not be stored.
    for (int i = areas.count - 1; i >= 0; i--)
      if (!areas[i]->unread) place(areas[i], static_cast<std::uint32_t>(i));
  }

  // The area of the tag of length characters; null when none has it. With
  // place, the area's place in the areas given goes there.
  Area *find(const char *tag, std::size_t length, std::uint32_t *place = nullptr) const {
    const Slot &slot = slotOf(tag, length);
    if (place) *place = slot.place;
    return slot.area;
  }

 private:
  struct Slot {
    Area *area;  // null: a free slot
    std::size_t length;
    std::uint32_t place;  // in the areas given
  };

  // Most tags come in the case they are configured in, so the bytes are
  // compared before letter case is set aside.
  static bool sameTag(const char *a, const char *b, std::size_t length) {
    return std::memcmp(a, b, length) == 0 || ascii::equal(a, b, length);
  }

  static bool isFree(const Slot &slot) { return !slot.area; }

  // The slot of the tag, or the free one where it would go.
  template <class Table>
  static auto &slotIn(Table &table, const char *tag, std::size_t length) {
    return table.probe(hash(tag, length), isFree, [tag, length](const Slot &slot) {
      return slot.length == length && sameTag(slot.area->tag.data(), tag, length);
    });
  }
  const Slot &slotOf(const char *tag, std::size_t length) const { return slotIn(slots_, tag, length); }

  void place(Area *area, std::uint32_t place) {
    std::size_t length = area->tag.size();
    Slot &slot = slotIn(slots_, area->tag.data(), length);
    if (isFree(slot)) slot = Slot{area, length, place};
  }

  static std::uint64_t hash(const char *tag, std::size_t length) {
    std::uint64_t h = 0x9E3779B97F4A7C15u ^ length;
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) h = mix(h, word(tag + i, 8));
    if (i < length) h = mix(h, word(tag + i, length - i));
    return h;
  }

  // Up to eight bytes, the last ones of a tag read as four, two and one, so
  // that nothing is read beyond it: a copy of a variable length to memory
  // read back as one word would wait for the copy's last store.
  static std::uint64_t word(const char *bytes, std::size_t count) {
    if (count == 8) return ascii::lower8(load<std::uint64_t>(bytes));
    std::uint64_t w = 0;
    std::size_t at = 0;
    if (count & 4) {
      w = load<std::uint32_t>(bytes);
      at = 4;
    }
    if (count & 2) {
      w |= static_cast<std::uint64_t>(load<std::uint16_t>(bytes + at)) << (8 * at);
      at += 2;
    }
    if (count & 1) w |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at])) << (8 * at);
    return ascii::lower8(w);
  }

  template <class Word>
  static Word load(const char *bytes) {
    Word w;
    std::memcpy(&w, bytes, sizeof w);
    return w;
  }

  static std::uint64_t mix(std::uint64_t h, std::uint64_t w) {
    h = (h ^ w) * 0xFF51AFD7ED558CCDu;
    return h ^ h >> 32;
  }

  ProbeTable<Slot> slots_;
};

#endif
