// radixSort: a stable sort by an unsigned key, linear in the items.
#ifndef ETRAIL_LIB_RADIX_SORT_H
#define ETRAIL_LIB_RADIX_SORT_H

#include <cstddef>
#include <vector>

// Sorts items by keyOf(item), which has keyBytes significant bytes from
// the lowest, a byte per pass, so that equal keys keep their order; a byte
// that all keys share costs no pass.
template <class Item, class KeyOf>
void radixSort(std::vector<Item> &items, KeyOf keyOf, int keyBytes) {
  std::vector<Item> other(items.size());
  for (int byte = 0; byte < keyBytes; byte++) {
    int shift = 8 * byte;
    std::size_t counts[256] = {};
    for (const Item &item : items) counts[keyOf(item) >> shift & 0xFFu]++;
    if (!items.empty() && counts[keyOf(items.front()) >> shift & 0xFFu] == items.size()) continue;
    std::size_t at = 0;
    for (std::size_t &count : counts) {
      std::size_t n = count;
      count = at;
      at += n;
    }
    for (const Item &item : items) other[counts[keyOf(item) >> shift & 0xFFu]++] = item;
    items.swap(other);
  }
}

#endif
