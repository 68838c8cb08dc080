// tArray: growable array of element pointers, and exArray, the one
// exception of the library.
#ifndef ETRAIL_LIB_ARRAY_H
#define ETRAIL_LIB_ARRAY_H

#include <cstdint>
#include <cstdlib>

// Thrown by tArray: errorCode 0 when the slot block cannot be allocated,
// 1 for an index outside 0 to count - 1.
struct exArray {
  unsigned char errorCode;
  explicit exArray(unsigned char code) : errorCode(code) {}
};

// Keeps a template argument from being deduced from a parameter.
template <class U>
struct tArrayArg {
  using type = U;
};

// Array of pointers to T. An owning array (ownsElements) deletes an
// element when it is removed by index and every element left when it is
// destroyed; a non-owning one only forgets pointers. limit starts at delta
// (never below 16) and grows by delta when count reaches it; it never
// shrinks. The block of slots behind items holds at least count slots and
// grows geometrically, apart from limit: it starts with room for
// kFirstRoom, since most arrays (a tree has one per node) stay small, and
// doubles up to limit; beyond it grows by half, so that a long list is
// copied a few times in all rather than once every delta additions.
// Failed operations throw exArray and leave the array unchanged.
template <class T, bool ownsElements = true>
class tArray {
 public:
  T **items;
  int count;
  int limit;
  int delta;

  explicit tArray(int step = 32) : items(nullptr), count(0), limit(0), delta(step > 16 ? step : 16) {
    items = static_cast<T **>(std::malloc(kFirstRoom * sizeof(T *)));
    if (!items) throw exArray(0);
    limit = delta;
  }

  ~tArray() {
    if (ownsElements) {
      for (int i = 0; i < count; i++) delete items[i];
    }
    std::free(items);
  }

  tArray(const tArray &) = delete;
  tArray &operator=(const tArray &) = delete;

  void add(T *x) {
    bool atLimit = count == limit;
    if (atLimit && limit > kMostSlots - delta) throw exArray(0);
    if (count == room_) grow(nextRoom());
    if (atLimit) limit += delta;
    items[count++] = x;
  }

  T *operator[](int i) const {
    check(i);
    return items[i];
  }

  void remove(int i) {
    check(i);
    if (ownsElements) delete items[i];
    for (int j = i + 1; j < count; j++) items[j - 1] = items[j];
    count--;
  }

  void remove(T *x) {
    for (int i = 0; i < count;) {
      if (items[i] == x)
        remove(i);
      else
        i++;
    }
  }

  int exist(T *x) const {
    for (int i = 0; i < count; i++)
      if (items[i] == x) return 1;
    return 0;
  }

  // cmp receives the addresses of two slots.
  void sort(int (*cmp)(const void *, const void *)) {
    if (count > 0) std::qsort(items, static_cast<std::size_t>(count), sizeof(T *), cmp);
  }

  template <class A>
  void forAll(void (*fn)(T *, A *), typename tArrayArg<A>::type *arg) {
    for (int i = 0; i < count; i++) fn(items[i], arg);
  }

  template <class A>
  T *firstThat(int (*test)(T *, A *), typename tArrayArg<A>::type *arg) const {
    for (int i = 0; i < count; i++)
      if (test(items[i], arg)) return items[i];
    return nullptr;
  }

 private:
  static constexpr int kFirstRoom = 4;
  static constexpr int kMostSlots = 0x7FFFFFFF;
  // realloc keeps the pointers and often grows the block in place.
  void grow(int slots) {
    // Where addresses have 32 bits, the slots of a long list would not fit
    // in one object.
    if (static_cast<std::size_t>(slots) > static_cast<std::size_t>(PTRDIFF_MAX) / sizeof(T *)) throw exArray(0);
    std::size_t bytes = sizeof(T *) * static_cast<std::size_t>(slots);
    T **grown = static_cast<T **>(std::realloc(items, bytes));
    if (!grown) throw exArray(0);
    items = grown;
    room_ = slots;
  }

  // The room for a block that count fills up: twice as much while that
  // stays below limit, else half as much again, but at least limit (after
  // its step when count has reached it too).
  int nextRoom() const {
    if (room_ < limit / 2) return 2 * room_;
    int half = room_ / 2;
    int grown = room_ > kMostSlots - half ? kMostSlots : room_ + half;
    int least = count == limit ? limit + delta : limit;
    return grown > least ? grown : least;
  }

  void check(int i) const {
    if (i < 0 || i >= count) throw exArray(1);
  }

  int room_ = kFirstRoom;  // slots in the block behind items
};

#endif
