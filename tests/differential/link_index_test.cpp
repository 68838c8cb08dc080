// LinkIndex against the search it replaces: over any history of a list,
// an index raises the link that firstThat with compLink gives, and no
// other. An index lives while its list only grows, as it does while a
// scan merges into it; the list's other changes come between indexes.
#include "linkdb/link_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "linkdb/harvest.h"

namespace {

LinkPair pairOf(const Link &link) { return LinkPair{link.toNet, link.toNode, link.fromNet, link.fromNode}; }

class IndexedList {
 public:
  explicit IndexedList(unsigned seed) : rnd_(seed), links_(new std::vector<Link>) { reindex(); }

  // Few addresses, so that equal links are common.
  Link randomLink() {
    auto field = [this] { return static_cast<std::int16_t>(std::uniform_int_distribution<int>(-1, 1)(rnd_)); };
    return Link{field(), field(), field(), field(), static_cast<std::uint32_t>(rnd_() % 100)};
  }

  // One random change of the list: mostly appends under the index (equal
  // links included); sometimes, with the index gone, a removal with
  // appends behind it that make the list as long again or longer, the
  // deletion of every link, or a new list; then a fresh index.
  void change() {
    int what = std::uniform_int_distribution<int>(0, 19)(rnd_);
    if (what < 14 || links_->empty()) {
      links_->push_back(randomLink());
      return;
    }
    index_.reset();
    if (what < 18) {
      links_->erase(links_->begin() + static_cast<long>(rnd_() % links_->size()));
      for (int i = what - 14; i > 0; i--) links_->push_back(randomLink());
    } else if (what == 18) {
      links_->clear();
    } else {
      links_.reset(new std::vector<Link>);
    }
    reindex();
  }

  // Probes in a row, as merging does; each raised day is in its link
  // when raise returns. A probe may go through a place that locate found
  // before links were appended (a key added meanwhile is then missing
  // from it), or through the place of the first link of other
  // addresses, as a tag that two addresses share gives (the table holds
  // only first links).
  void expectSameAsSearch(int probes) {
    for (int i = 0; i < probes; i++) {
      Link key = randomLink();
      LinkPair pair = pairOf(key);
      int how = std::uniform_int_distribution<int>(0, 3)(rnd_);
      std::uint32_t place = LinkIndex::kNowhere;
      if (how == 1) {
        index_->locate(&pair, 1, &place);
        for (int appended = static_cast<int>(rnd_() % 3); appended > 0; appended--) links_->push_back(randomLink());
      } else if (how == 2 && !links_->empty()) {
        const Link &other = (*links_)[rnd_() % links_->size()];
        place = 0;
        while (!compLink(&(*links_)[place], &other)) place++;
      }
      Link *first = nullptr;
      for (Link &link : *links_)
        if (!first && compLink(&link, &key)) first = &link;
      std::vector<std::uint32_t> want = days();
      for (std::size_t j = 0; j < links_->size(); j++)
        if (&(*links_)[j] == first && want[j] < key.lastSeen) want[j] = key.lastSeen;
      ASSERT_EQ(how == 0 ? index_->raise(pair, key.lastSeen) : index_->raise(pair, key.lastSeen, place),
                first != nullptr);
      ASSERT_EQ(days(), want);
    }
  }

  // A day raised by others than the index, which the index must not undo.
  void raiseOneDirectly() {
    if (links_->empty()) return;
    (*links_)[rnd_() % links_->size()].lastSeen += rnd_() % 50;
  }

  void warmAll() {
    LinkPair keys[4] = {pairOf(randomLink()), pairOf(randomLink()), pairOf(randomLink()), pairOf(randomLink())};
    index_->warm(keys, 4);
    std::uint32_t places[4];
    index_->locate(keys, 4, places);
  }

  std::vector<std::uint32_t> days() const {
    std::vector<std::uint32_t> out;
    for (const Link &link : *links_) out.push_back(link.lastSeen);
    return out;
  }

  void reindex() {
    index_.reset();
    index_.reset(new LinkIndex(*links_));
  }
  std::vector<Link> &links() { return *links_; }

 private:
  std::mt19937 rnd_;
  std::unique_ptr<std::vector<Link>> links_;
  std::unique_ptr<LinkIndex> index_;  // over *links_; goes before it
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

// The table grows under the index as the list does; an index made over a
// long list at once agrees with it too.
TEST(LinkIndex, KeepsRaisingTheFirstAsTheTableGrowsAndOverALongList) {
  IndexedList list(7);
  for (int i = 0; i < 300; i++) list.links().push_back(list.randomLink());
  list.expectSameAsSearch(50);
  for (int i = 0; i < 3000; i++) list.links().push_back(Link{static_cast<std::int16_t>(i), 1, 2, 3, 4});
  list.expectSameAsSearch(50);
  list.reindex();
  list.expectSameAsSearch(50);
}

// Many raises in a row, each of another link: every day is in its link
// as soon as it is raised, and a day that is not later changes nothing.
TEST(LinkIndex, EveryRaisedDayIsInItsLinkWhenRaiseReturns) {
  std::vector<Link> links;
  for (int i = 0; i < 200; i++) links.push_back(Link{static_cast<std::int16_t>(i), 1, 2, 3, 10});
  LinkIndex index(links);
  for (int i = 0; i < 200; i++) {
    std::uint32_t day = static_cast<std::uint32_t>(9 + i % 3);
    ASSERT_TRUE(index.raise(LinkPair{static_cast<std::int16_t>(i), 1, 2, 3}, day));
    EXPECT_EQ(links[i].lastSeen, day < 10 ? 10u : day) << i;
  }
}

TEST(LinkIndex, EmptyListHasNothingToRaise) {
  std::vector<Link> links;
  LinkIndex index(links);
  LinkPair key{1, 2, 3, 4};
  EXPECT_FALSE(index.raise(key, 5));
  index.warm(&key, 1);
  std::uint32_t place = 0;
  index.locate(&key, 1, &place);
  EXPECT_EQ(place, LinkIndex::kNowhere);
  EXPECT_FALSE(index.raise(key, 5, place));
  EXPECT_TRUE(links.empty());
}

}  // namespace
