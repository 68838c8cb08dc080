/*
 * Exercises the pointer array tArray in two forms: Owning, which deletes its elements, and
 * NonOwning, which leaves them to the caller. Counted elements keep a static tally of living
 * objects and a list of destroyed ids, so a test can compare exactly which elements were deleted
 * and in what order. The fixture resets both before a test runs, as they outlive the single test.
 */
#include "lib/array.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Element that records its own destruction, so ownership becomes visible.
struct Counted {
  static int alive;
  static std::vector<int> destroyed;
  int id;
  explicit Counted(int i) : id(i) { alive++; }
  ~Counted() {
    alive--;
    destroyed.push_back(id);
  }
};
int Counted::alive = 0;
std::vector<int> Counted::destroyed;

class ArrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Counted::alive = 0;
    Counted::destroyed.clear();
  }
};

using Owning = tArray<Counted, true>;
using NonOwning = tArray<Counted, false>;

// Dereferences each slot, so the array must hold no null pointers.
std::vector<int> ids(const Owning &a) {
  std::vector<int> out;
  for (int i = 0; i < a.count; i++) out.push_back(a[i]->id);
  return out;
}

TEST_F(ArrayTest, GrowthStepIsNeverBelowSixteen) {
  struct Case {
    int step, delta;
  };
  // Steps under 16, zero and negative ones included, are raised to 16, while 17 stays 17 and is
  // not rounded up to a multiple of 16.
  for (Case c : {Case{0, 16}, Case{5, 16}, Case{16, 16}, Case{17, 17}, Case{32, 32}, Case{-3, 16}}) {
    NonOwning a(c.step);
    EXPECT_EQ(a.delta, c.delta) << "step " << c.step;
    EXPECT_EQ(a.limit, c.delta) << "step " << c.step;
    EXPECT_EQ(a.count, 0);
  }
  NonOwning byDefault;
  EXPECT_EQ(byDefault.delta, 32);
  EXPECT_EQ(byDefault.limit, 32);
}

TEST_F(ArrayTest, ThirtyThirdAddGrowsStepThirtyTwoArrayToSixtyFourInOrder) {
  Owning a(32);
  for (int i = 0; i < 32; i++) a.add(new Counted(i));
  EXPECT_EQ(a.limit, 32);
  a.add(new Counted(32));
  EXPECT_EQ(a.count, 33);
  EXPECT_EQ(a.limit, 64);
  for (int i = 0; i < 33; i++) EXPECT_EQ(a[i]->id, i);
}

// The slots behind items grow apart from limit (in smaller steps at first,
// geometrically in a long list); the elements must survive every step and
// limit must follow delta alone.
TEST_F(ArrayTest, ElementsSurviveEveryGrowthAndLimitFollowsTheStep) {
  for (int step : {16, 17, 32, 100}) {
    SCOPED_TRACE("step " + std::to_string(step));
    Owning a(step);
    // Step 16 adds 83 elements and ends at limit 96; step 32 adds 100163, enough to reach the
    // growth of a long list.
    for (int i = 0; i < 5 * step + 3 + (step == 32 ? 100000 : 0); i++) {
      a.add(new Counted(i));
      // Rounds count up to a whole number of steps: 18 elements at step 17 give 17 * ((18 + 16) /
      // 17) = 34.
      ASSERT_EQ(a.limit, step * ((a.count + step - 1) / step)) << "count " << a.count;
    }
    for (int i = 0; i < a.count; i++) ASSERT_EQ(a[i]->id, i);
  }
}

TEST_F(ArrayTest, BlockGrowsByStepNotByDoublingAndNeverShrinks) {
  Owning a(16);
  for (int i = 0; i < 33; i++) a.add(new Counted(i));
  // Three steps of 16 hold 33 elements; doubling would have given 64.
  EXPECT_EQ(a.limit, 48);
  while (a.count > 1) a.remove(0);
  EXPECT_EQ(a.limit, 48);
  // Removing index 0 thirty-two times shifts the rest down, so the element added last is left in
  // front.
  EXPECT_EQ(a[0]->id, 32);
}

TEST_F(ArrayTest, OwningArrayDeletesOnRemoveByIndexAndOnDestruction) {
  {
    Owning a;
    for (int i = 0; i < 4; i++) a.add(new Counted(i));
    a.remove(1);
    EXPECT_EQ(Counted::destroyed, std::vector<int>({1}));
    EXPECT_EQ(ids(a), std::vector<int>({0, 2, 3}));
    // Emptied so that the next check sees only what the array's destructor deletes.
    Counted::destroyed.clear();
  }
  EXPECT_EQ(Counted::destroyed, std::vector<int>({0, 2, 3}));
  EXPECT_EQ(Counted::alive, 0);
}

TEST_F(ArrayTest, OwningArraySkipsNullSlotsOnDestruction) {
  {
    Owning a;
    a.add(new Counted(0));
    a.add(nullptr);
    a.add(new Counted(2));
  }
  // The null slot leaves no record, and the element behind it is still deleted.
  EXPECT_EQ(Counted::destroyed, std::vector<int>({0, 2}));
}

TEST_F(ArrayTest, NonOwningArrayNeverDeletes) {
  // These live on the stack, so the array must not delete them; a destructor call would show up in
  // destroyed.
  Counted a(0), b(1), c(2);
  {
    NonOwning arr;
    arr.add(&a);
    arr.add(&b);
    arr.add(&c);
    arr.remove(0);
    arr.remove(&c);
    EXPECT_EQ(arr.count, 1);
    EXPECT_EQ(arr[0], &b);
  }
  EXPECT_EQ(Counted::alive, 3);
  EXPECT_TRUE(Counted::destroyed.empty());
}

TEST_F(ArrayTest, BadIndexThrowsCodeOneAndChangesNothing) {
  struct Case {
    const char *what;
    std::function<void(Owning &)> op;
  };
  const Case cases[] = {
      {"[-1]", [](Owning &a) { a[-1]; }},
      {"[count]", [](Owning &a) { a[a.count]; }},
      {"remove(-1)", [](Owning &a) { a.remove(-1); }},
      {"remove(count)", [](Owning &a) { a.remove(a.count); }},
  };
  for (const Case &c : cases) {
    Owning a;
    for (int i = 0; i < 3; i++) a.add(new Counted(i));
    // The address of the slot block shows whether a failing call reallocated it.
    Counted **before = a.items;
    try {
      c.op(a);
      ADD_FAILURE() << c.what << " did not throw";
    } catch (const exArray &e) {
      EXPECT_EQ(e.errorCode, 1) << c.what;
    }
    EXPECT_EQ(a.items, before) << c.what;
    EXPECT_EQ(a.limit, 32) << c.what;
    EXPECT_EQ(ids(a), std::vector<int>({0, 1, 2})) << c.what;
    EXPECT_EQ(Counted::alive, 3) << c.what;
  }
}

TEST_F(ArrayTest, IndexZeroOfEmptyArrayThrows) {
  NonOwning a;
  EXPECT_THROW(a[0], exArray);
  EXPECT_THROW(a.remove(0), exArray);
}

TEST_F(ArrayTest, RemoveByPointerRemovesEverySlotHoldingItIncludingAdjacentOnes) {
  Counted a(0), x(1), b(2);
  NonOwning arr;
  // Two adjacent slots hold x: when the first is removed the second slides into its index, and a
  // loop that then moved on would skip it.
  for (Counted *p : {&x, &a, &x, &x, &b, &x}) arr.add(p);
  arr.remove(&x);
  ASSERT_EQ(arr.count, 2);
  EXPECT_EQ(arr[0], &a);
  EXPECT_EQ(arr[1], &b);
  EXPECT_EQ(arr.exist(&x), 0);
  EXPECT_EQ(arr.exist(&a), 1);
}

TEST_F(ArrayTest, RemoveByPointerOnOwningArrayDeletesThatElementOnly) {
  Owning arr;
  Counted *victim = new Counted(1);
  arr.add(new Counted(0));
  arr.add(victim);
  arr.add(new Counted(2));
  arr.remove(victim);
  EXPECT_EQ(Counted::destroyed, std::vector<int>({1}));
  EXPECT_EQ(ids(arr), std::vector<int>({0, 2}));
}

int countCall(Counted *, int *calls) {
  ++*calls;
  return 0;
}
void countVisit(Counted *, int *calls) { ++*calls; }
int sortCalls = 0;
// The comparator gets the addresses of two slots, not the elements, hence the extra pointer level.
// It has no argument for a counter, so sortCalls is global and must be reset before a count.
int byId(const void *a, const void *b) {
  sortCalls++;
  int x = (*static_cast<Counted *const *>(a))->id, y = (*static_cast<Counted *const *>(b))->id;
  return x < y ? -1 : x > y;
}

TEST_F(ArrayTest, EmptyArrayCallsNoFunction) {
  NonOwning a;
  int calls = 0;
  EXPECT_EQ(a.firstThat(countCall, &calls), nullptr);
  a.forAll(countVisit, &calls);
  sortCalls = 0;
  a.sort(byId);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(sortCalls, 0);
}

struct Probe {
  int wanted;
  std::vector<int> seen;
};
int idAtLeast(Counted *c, Probe *p) {
  p->seen.push_back(c->id);
  return c->id >= p->wanted;
}
void record(Counted *c, Probe *p) { p->seen.push_back(c->id); }

TEST_F(ArrayTest, FirstThatReturnsFirstMatchInIndexOrderAndStops) {
  Owning a;
  for (int id : {4, 7, 9, 8}) a.add(new Counted(id));
  Probe p{8, {}};
  Counted *hit = a.firstThat(idAtLeast, &p);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit, a[2]);
  // The id is recorded before it is tested, so the match 9 is listed; the 8 behind it also
  // qualifies but is not reached.
  EXPECT_EQ(p.seen, std::vector<int>({4, 7, 9}));
  Probe none{100, {}};
  EXPECT_EQ(a.firstThat(idAtLeast, &none), nullptr);
  EXPECT_EQ(none.seen.size(), 4u);
}

TEST_F(ArrayTest, ForAllVisitsEveryElementInIndexOrderWithArgument) {
  Owning a;
  for (int id : {3, 1, 2}) a.add(new Counted(id));
  Probe p{0, {}};
  a.forAll(record, &p);
  EXPECT_EQ(p.seen, std::vector<int>({3, 1, 2}));
}

TEST_F(ArrayTest, SortOrdersSlotsAscendingByComparison) {
  Owning a;
  for (int id : {5, 3, 9, 1, 7, 3}) a.add(new Counted(id));
  a.sort(byId);
  EXPECT_EQ(ids(a), std::vector<int>({1, 3, 3, 5, 7, 9}));
  // Sorting moves pointers only: six elements still live, both with id 3 included.
  EXPECT_EQ(Counted::alive, 6);
}

}  // namespace
