// LinkIndex against the search it replaces: after any sequence of list
// changes, raise brings up the link that firstThat with compLink gives,
// and no other.
#include "linkdb/link_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "linkdb/harvest.h"

namespace {

class IndexedList {
 public:
  explicit IndexedList(unsigned seed) : rnd_(seed), links_(new tArray<Link>(32)) {}
  ~IndexedList() { delete links_; }

  // Few addresses, so that equal links are common.
  Link randomLink() {
    auto field = [this] { return static_cast<std::int16_t>(std::uniform_int_distribution<int>(-1, 1)(rnd_)); };
    return Link{field(), field(), field(), field(), static_cast<std::uint32_t>(rnd_() % 100)};
  }

  // One random change of the list: mostly appends (equal links included),
  // sometimes a removal with appends behind it that make the list as long
  // again or longer, the deletion of every link, or a new list.
  void change() {
    index_.settle();
    int what = std::uniform_int_distribution<int>(0, 19)(rnd_);
    if (what < 14 || links_->count == 0) {
      links_->add(new Link(randomLink()));
    } else if (what < 18) {
      links_->remove(static_cast<int>(rnd_() % static_cast<unsigned>(links_->count)));
      for (int i = what - 14; i > 0; i--) links_->add(new Link(randomLink()));
    } else if (what == 18) {
      while (links_->count > 0) links_->remove(links_->count - 1);
    } else {
      delete links_;
      links_ = new tArray<Link>(32);
    }
  }

  // Probes in a row, as merging does, then settles.
  void expectSameAsSearch(int probes) {
    want_ = days();
    for (int i = 0; i < probes; i++) {
      Link key = randomLink();
      Link *first = links_->firstThat(compLink, &key);
      std::vector<std::uint32_t> want = want_;
      for (int j = 0; j < links_->count; j++)
        if (links_->items[j] == first && want[j] < key.lastSeen) want[j] = key.lastSeen;
      ASSERT_EQ(index_.raise(*links_, key), first != nullptr);
      if (rnd_() % 4 == 0) index_.settle();  // days may wait for a later settle
      want_ = want;
    }
    index_.settle();
    ASSERT_EQ(days(), want_);
  }

  // A day raised by others than the index, which the index must not undo.
  void raiseOneDirectly() {
    if (links_->count == 0) return;
    Link *link = links_->items[rnd_() % static_cast<unsigned>(links_->count)];
    link->lastSeen += rnd_() % 50;
  }

  void warmAll() {
    Link keys[4] = {randomLink(), randomLink(), randomLink(), randomLink()};
    index_.warm(*links_, keys, 4);
  }

  std::vector<std::uint32_t> days() const {
    std::vector<std::uint32_t> out;
    for (int i = 0; i < links_->count; i++) out.push_back(links_->items[i]->lastSeen);
    return out;
  }

  LinkIndex &index() { return index_; }
  tArray<Link> &links() { return *links_; }

 private:
  std::mt19937 rnd_;
  std::vector<std::uint32_t> want_;  // the days once settled
  tArray<Link> *links_;
  LinkIndex index_;
};

TEST(LinkIndex, RaisesTheFirstEqualLinkWhateverTheListWentThrough) {
  for (unsigned seed = 1; seed <= 20; seed++) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    IndexedList list(seed);
    for (int step = 0; step < 400; step++) {
      list.change();
      if (step % 3 == 0) list.warmAll();
      if (step % 5 == 0) list.raiseOneDirectly();
      list.expectSameAsSearch(8);
    }
  }
}

TEST(LinkIndex, KeepsRaisingTheFirstAsTheTableGrowsAndAfterAClear) {
  IndexedList list(7);
  for (int i = 0; i < 300; i++) list.links().add(new Link(list.randomLink()));
  list.expectSameAsSearch(50);
  for (int i = 0; i < 3000; i++) list.links().add(new Link{static_cast<std::int16_t>(i), 1, 2, 3, 4});
  list.expectSameAsSearch(50);
  list.index().clear();
  list.expectSameAsSearch(50);
}

// Raised days reach the links in batches; many in a row must all arrive,
// in full batches and in the last partial one.
TEST(LinkIndex, EveryRaisedDayReachesItsLinkOnceSettled) {
  tArray<Link> links(32);
  for (int i = 0; i < 200; i++) links.add(new Link{static_cast<std::int16_t>(i), 1, 2, 3, 10});
  LinkIndex index;
  for (int i = 0; i < 200; i++) {
    Link fresh{static_cast<std::int16_t>(i), 1, 2, 3, static_cast<std::uint32_t>(11 + i % 3)};
    ASSERT_TRUE(index.raise(links, fresh));
  }
  index.settle();
  for (int i = 0; i < 200; i++) EXPECT_EQ(links.items[i]->lastSeen, static_cast<std::uint32_t>(11 + i % 3)) << i;
}

// Deleting links before settling breaks the contract; the index must then
// drop its pending days rather than write through stale positions.
TEST(LinkIndex, DeletionBeforeSettlingDropsPendingDaysSafely) {
  tArray<Link> links(32);
  for (int i = 0; i < 10; i++) links.add(new Link{static_cast<std::int16_t>(i), 1, 2, 3, 10});
  LinkIndex index;
  Link fresh{9, 1, 2, 3, 20};
  ASSERT_TRUE(index.raise(links, fresh));
  while (links.count > 5) links.remove(links.count - 1);
  index.settle();
  for (int i = 0; i < links.count; i++) EXPECT_EQ(links.items[i]->lastSeen, 10u);
  EXPECT_FALSE(index.raise(links, fresh));
}

TEST(LinkIndex, EmptyListHasNothingToRaise) {
  tArray<Link> links(32);
  LinkIndex index;
  Link key{1, 2, 3, 4, 5};
  EXPECT_FALSE(index.raise(links, key));
  index.warm(links, &key, 1);
  EXPECT_FALSE(index.raise(links, key));
}

TEST(LinkPool, DeletedLinksAreCountedAndTheirRoomReused) {
  std::uint64_t before = Link::deletedCount();
  Link *first = new Link{1, 1, 1, 1, 1};
  delete first;
  EXPECT_EQ(Link::deletedCount(), before + 1);
  delete static_cast<Link *>(nullptr);
  EXPECT_EQ(Link::deletedCount(), before + 1);
  Link *second = new Link{2, 2, 2, 2, 2};
  EXPECT_EQ(second->toNet, 2);
  EXPECT_EQ(second->lastSeen, 2u);
  delete second;
}

}  // namespace
