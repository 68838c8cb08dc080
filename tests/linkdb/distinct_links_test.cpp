#include "linkdb/distinct_links.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "linkdb/harvest.h"

namespace {

// A link from 1/from to 1/to, seen on day.
Link link(int from, int to, std::uint32_t day) {
  return Link{1, static_cast<std::int16_t>(to), 1, static_cast<std::int16_t>(from), day};
}

std::string text(const std::vector<Link> &links) {
  std::string out;
  for (const Link &l : links)
    out += std::to_string(l.fromNode) + ">" + std::to_string(l.toNode) + "@" + std::to_string(l.lastSeen) + " ";
  return out;
}

// What merging every link in order into an empty list leaves: the model
// of a group.
std::vector<Link> mergedInOrder(const std::vector<Link> &links) {
  std::vector<Link> list;
  for (const Link &fresh : links) {
    bool found = false;
    for (Link &kept : list)
      if (compLink(&kept, &fresh)) {
        if (kept.lastSeen < fresh.lastSeen) kept.lastSeen = fresh.lastSeen;
        found = true;
        break;
      }
    if (!found) list.push_back(fresh);
  }
  return list;
}

// Each group keeps its first occurrence's place and its latest day; groups
// and directions are kept apart.
TEST(DistinctLinksTest, FirstPlaceAndLatestDayPerGroup) {
  struct Case {
    const char *name;
    std::vector<std::vector<Link>> adds;  // per group, what is added, in order
    std::vector<std::string> expected;    // per group
  };
  const Case cases[] = {
      {"repeats",
       {{link(5, 6, 10), link(6, 7, 12), link(5, 6, 14), link(7, 8, 9), link(6, 7, 11)}},
       {"5>6@14 6>7@12 7>8@9 "}},
      {"an earlier day does not lower a later one", {{link(5, 6, 20), link(5, 6, 3)}}, {"5>6@20 "}},
      {"the other direction is another link", {{link(5, 6, 1), link(6, 5, 2), link(5, 6, 3)}}, {"5>6@3 6>5@2 "}},
      {"the same link in two groups",
       {{link(5, 6, 4), link(7, 8, 1)}, {link(7, 8, 9), link(5, 6, 2), link(5, 6, 8)}},
       {"5>6@4 7>8@1 ", "7>8@9 5>6@8 "}},
      {"an empty group", {{}, {link(1, 2, 3)}}, {"", "1>2@3 "}},
  };
  DistinctLinks distinct;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    distinct.clear();
    for (std::size_t g = 0; g < c.adds.size(); g++) ASSERT_EQ(distinct.newGroup(), g);
    // Added a link at a time and by the group's links at once alike.
    for (std::size_t g = 0; g < c.adds.size(); g++)
      for (const Link &l : c.adds[g]) distinct.add(static_cast<std::uint32_t>(g), &l, 1);
    ASSERT_EQ(distinct.groups(), c.expected.size());
    for (std::size_t g = 0; g < c.expected.size(); g++)
      EXPECT_EQ(text(distinct.of(static_cast<std::uint32_t>(g))), c.expected[g]) << g;
  }
}

// Many links, interleaved over groups, through the table's growth, then a
// smaller file after a larger one: each group as merging its links in
// order leaves them, and nothing of a file before is left.
TEST(DistinctLinksTest, ManyFilesOfManyLinksAsMergedInOrder) {
  std::mt19937 random(7);
  DistinctLinks distinct;
  for (int file : {0, 1, 2, 3}) {
    SCOPED_TRACE(file);
    std::size_t groups = file == 3 ? 1 : 5;
    std::size_t links = file == 0 ? 40000 : file == 1 ? 300 : file == 2 ? 20000 : 10;
    int nodes = file == 0 ? 200 : 30;
    distinct.clear();
    std::vector<std::vector<Link>> added(groups);
    for (std::size_t g = 0; g < groups; g++) distinct.newGroup();
    for (std::size_t i = 0; i < links;) {
      std::uint32_t g = static_cast<std::uint32_t>(random() % groups);
      std::vector<Link> message;
      for (std::size_t n = 1 + random() % 8; n > 0 && i < links; n--, i++)
        message.push_back(link(static_cast<int>(random() % nodes), static_cast<int>(random() % nodes),
                               100 + static_cast<std::uint32_t>(random() % 5)));
      distinct.add(g, message.data(), message.size());
      added[g].insert(added[g].end(), message.begin(), message.end());
    }
    ASSERT_EQ(distinct.groups(), groups);
    for (std::uint32_t g = 0; g < groups; g++) ASSERT_EQ(text(distinct.of(g)), text(mergedInOrder(added[g]))) << g;
  }
}

// Merging a window's groups, each file's distinct links of the area,
// leaves the list, days and count that merging each message in turn
// leaves: on a list with duplicate records, by reading the list and by
// the index, over windows of one file and of many.
TEST(DistinctLinksTest, MergingGroupsIsMergingEachMessage) {
  std::mt19937 random(11);
  for (int round = 0; round < 6; round++) {
    SCOPED_TRACE(round);
    Area grouped(1, "T", 30), each(1, "T", 30);
    for (Area *area : {&grouped, &each})
      for (int i = 0; i < 600; i++) area->links.push_back(link(i % 40, 200 + i % 300, 90 + i % 7));
    IndexedAreaMerger groupMerger(grouped), eachMerger(each);
    DistinctLinks distinct;
    for (int window = 0; window < 12; window++) {
      std::size_t files = 1 + random() % (round < 3 ? 2 : 40);
      std::vector<std::vector<std::vector<Link>>> messages(files);
      std::vector<std::vector<Link>> groups(files);
      for (std::size_t f = 0; f < files; f++) {
        distinct.clear();
        distinct.newGroup();
        for (std::size_t m = random() % (round == 5 ? 300 : 30); m > 0; m--) {
          // A PATH of few systems, which repeat within it and across messages.
          std::vector<Link> path;
          int from = static_cast<int>(random() % 50);
          std::uint32_t day = 95 + static_cast<std::uint32_t>(random() % 10);
          for (std::size_t hop = 1 + random() % 6; hop > 0; hop--) {
            int to = static_cast<int>(random() % 50);
            path.push_back(link(from, to, day));
            from = to;
          }
          distinct.add(0, path.data(), path.size());
          messages[f].push_back(path);
        }
        groups[f] = distinct.of(0);
      }
      std::vector<LinkGroup> window_groups, each_message;
      for (std::size_t f = 0; f < files; f++) {
        window_groups.push_back(LinkGroup{groups[f].data(), groups[f].size()});
        for (const std::vector<Link> &path : messages[f]) each_message.push_back(LinkGroup{path.data(), path.size()});
      }
      groupMerger.merge(window_groups.data(), window_groups.size());
      eachMerger.merge(each_message.data(), each_message.size());
      ASSERT_EQ(grouped.newCount, each.newCount);
      ASSERT_EQ(text(grouped.links), text(each.links)) << window;
    }
    EXPECT_GT(each.newCount, 0);
  }
}

}  // namespace
