#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "alerts/event_finder.h"
#include "lib/date.h"

namespace {

const std::uint32_t kDay = kDate(2027, 1, 3).dayNumber;

Link link(int fromNet, int fromNode, int toNet, int toNode, std::uint32_t seen) {
  return Link{static_cast<std::int16_t>(toNet), static_cast<std::int16_t>(toNode), static_cast<std::int16_t>(fromNet),
              static_cast<std::int16_t>(fromNode), seen};
}

std::vector<std::string> lines(const std::vector<AlertEvent> &events) {
  std::vector<std::string> out;
  for (const AlertEvent &e : events) out.push_back(e.line());
  return out;
}

class EventFinderTest : public ::testing::Test {
 protected:
  EventFinderTest() {
    areas.add(new Area(1, "FIDO.SYSOP", 30));
    areas.add(new Area(2, "NET.CHAT", 30, NetNode{5020, 1}));
  }
  Area &sysop() { return *areas[0]; }
  Area &chat() { return *areas[1]; }
  std::vector<std::string> find(std::uint32_t today, const LoopRecorder *loops = nullptr) {
    return lines(findEvents(areas, NetNode{100, 1}, loops, today, 3, told));
  }

  tArray<Area> areas{32};
  ToldState told;
};

// One area's feeds day by day: taken as they are on the first day, then
// each change told once, on the day it happens.
TEST_F(EventFinderTest, FeedsAreToldOnceAsTheyStopAndComeBack) {
  sysop().links = {link(100, 7, 100, 1, kDay), link(25, 3, 100, 7, kDay)};
  chat().links = {link(2, 2, 5020, 1, kDay)};
  EXPECT_EQ(find(kDay), std::vector<std::string>{}) << "the first day knows its feeds without telling them";

  sysop().links.push_back(link(100, 12, 100, 1, kDay + 1));
  chat().links[0].lastSeen = kDay + 1;
  EXPECT_EQ(find(kDay + 1), std::vector<std::string>{"FIDO.SYSOP: new feed from 100/12"});
  EXPECT_EQ(find(kDay + 1), std::vector<std::string>{}) << "told once";

  // 25/3 feeds 100/7, not the root: never a feed of the node.
  EXPECT_EQ(find(kDay + 3), std::vector<std::string>{"FIDO.SYSOP: feed from 100/7 stopped, last seen 2027-01-03"});
  EXPECT_EQ(find(kDay + 4), (std::vector<std::string>{"FIDO.SYSOP: feed from 100/12 stopped, last seen 2027-01-04",
                                                      "FIDO.SYSOP: no mail since 2027-01-04",
                                                      "NET.CHAT: feed from 2/2 stopped, last seen 2027-01-04",
                                                      "NET.CHAT: no mail since 2027-01-04"}));
  EXPECT_EQ(find(kDay + 4), std::vector<std::string>{});
  EXPECT_EQ(find(kDay + 9), std::vector<std::string>{}) << "still stopped, still told";

  sysop().links[0].lastSeen = kDay + 10;
  sysop().links.push_back(link(100, 9, 100, 1, kDay + 10));
  EXPECT_EQ(find(kDay + 10), (std::vector<std::string>{"FIDO.SYSOP: feed from 100/7 back, seen 2027-01-13",
                                                       "FIDO.SYSOP: new feed from 100/9"}));
  // Mail again, then silence again: told again.
  EXPECT_EQ(find(kDay + 14), (std::vector<std::string>{"FIDO.SYSOP: feed from 100/7 stopped, last seen 2027-01-13",
                                                       "FIDO.SYSOP: feed from 100/9 stopped, last seen 2027-01-13",
                                                       "FIDO.SYSOP: no mail since 2027-01-13"}));
}

// A feed the database forgets is forgotten too: seen later, it is new.
TEST_F(EventFinderTest, AForgottenFeedIsNewAgain) {
  sysop().links = {link(100, 7, 100, 1, kDay)};
  chat().links = {link(2, 2, 5020, 1, kDay)};
  find(kDay);
  sysop().links.clear();
  chat().links[0].lastSeen = kDay + 1;
  EXPECT_EQ(find(kDay + 1), std::vector<std::string>{});
  sysop().links = {link(100, 7, 100, 1, kDay + 2)};
  EXPECT_EQ(find(kDay + 2), std::vector<std::string>{"FIDO.SYSOP: new feed from 100/7"});
}

// A feed already stale when first known, and an area without mail from
// the first day, are told; an empty area counts its silence from then.
TEST_F(EventFinderTest, FirstDayTellsWhatIsAlreadyWrong) {
  sysop().links = {link(100, 7, 100, 1, kDay - 5)};
  EXPECT_EQ(find(kDay), (std::vector<std::string>{"FIDO.SYSOP: feed from 100/7 stopped, last seen 2026-12-29",
                                                  "FIDO.SYSOP: no mail since 2026-12-29"}));
  EXPECT_EQ(find(kDay + 2), std::vector<std::string>{});
  EXPECT_EQ(find(kDay + 3), std::vector<std::string>{"NET.CHAT: no mail since 2027-01-03"});
}

// A loop is one however the PATH enters it, told the first time it is
// seen and again only once the area has not seen it for as long as it
// keeps links.
TEST_F(EventFinderTest, LoopsAreToldTheFirstTimeSeen) {
  sysop().links = {link(100, 7, 100, 1, kDay)};
  chat().links = {link(2, 2, 5020, 1, kDay)};
  auto path = [](std::vector<std::pair<int, int>> systems) {
    std::vector<LinkPair> pairs;
    for (std::size_t i = 0; i + 1 < systems.size(); i++) {
      Link hop = link(systems[i].first, systems[i].second, systems[i + 1].first, systems[i + 1].second, kDay);
      pairs.push_back(LinkPair{hop.toNet, hop.toNode, hop.fromNet, hop.fromNode});
    }
    return pairs;
  };
  LoopRecorder first;
  std::vector<LinkPair> round = path({{100, 7}, {100, 12}, {100, 7}, {100, 1}});
  first.record(sysop(), round.data(), round.size());
  EXPECT_EQ(find(kDay, &first), std::vector<std::string>{"FIDO.SYSOP: loop 100/7 100/12 100/7"});

  LoopRecorder second;
  std::vector<LinkPair> entered = path({{100, 12}, {100, 7}, {100, 12}, {100, 1}});
  std::vector<LinkPair> other = path({{5, 5}, {6, 6}, {5, 5}, {5020, 1}});
  second.record(sysop(), entered.data(), entered.size());
  second.record(chat(), other.data(), other.size());
  EXPECT_EQ(find(kDay + 1, &second), std::vector<std::string>{"NET.CHAT: loop 5/5 6/6 5/5"});

  sysop().links[0].lastSeen = chat().links[0].lastSeen = kDay + 31;
  EXPECT_EQ(find(kDay + 31, &second), std::vector<std::string>{}) << "30 days after: not forgotten yet";
  sysop().links[0].lastSeen = chat().links[0].lastSeen = kDay + 63;
  EXPECT_EQ(find(kDay + 63, &second),
            (std::vector<std::string>{"FIDO.SYSOP: loop 100/12 100/7 100/12", "NET.CHAT: loop 5/5 6/6 5/5"}))
      << "32 days after they were last seen, past the 30 the areas keep links: told again as seen now";
}

TEST(LoopKey, StartsFromTheLeastSystem) {
  LoopRecorder::Loop loop;
  auto system = [](int net, int node) { return static_cast<std::uint32_t>(net) << 16 | static_cast<std::uint32_t>(node); };
  loop.systems = {system(100, 12), system(3, 4), system(100, 7), system(3, 4), system(100, 9), system(100, 12)};
  EXPECT_EQ(loopKey(loop), "3/4 100/7 3/4 100/9 100/12 3/4");
}

// The record of an area whose database was not read whole stays as it
// was; an area no longer configured loses its record.
TEST_F(EventFinderTest, UnreadAreasKeepTheirRecord) {
  sysop().links = {link(100, 7, 100, 1, kDay)};
  chat().links = {link(2, 2, 5020, 1, kDay)};
  told.areas[9].tag = "GONE";
  find(kDay);
  EXPECT_EQ(told.areas.count(9), 0u);
  sysop().unread = true;
  sysop().links.clear();
  chat().links[0].lastSeen = kDay + 5;
  EXPECT_EQ(find(kDay + 5), std::vector<std::string>{});
  EXPECT_EQ(told.areas[1].feeds.size(), 1u);
  EXPECT_EQ(told.areas[1].lastMail, kDay);
}

}  // namespace
