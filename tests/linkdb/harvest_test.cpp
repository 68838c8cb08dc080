#include "linkdb/harvest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/support/packet_writer.h"

namespace {

using etest::echoText;

// Far from the clock's day, so that a harvest that asked the clock would
// age the links differently.
constexpr std::uint32_t kToday = 2454544;  // 19 March 2008

kDate day(std::uint32_t number) {
  kDate d;
  d.dayNumber = number;
  return d;
}

std::string linkText(const Link &l) {
  return std::to_string(l.fromNet) + "/" + std::to_string(l.fromNode) + ">" + std::to_string(l.toNet) + "/" +
         std::to_string(l.toNode);
}

class HarvestTest : public ::testing::Test {
 protected:
  HarvestTest() { clearLinks(); }

  void clearLinks() {
    area.links.clear();
    area.newCount = 0;
  }

  // Harvests a copy of text, stamped with day; returns the text afterwards.
  std::string harvest(const std::string &text, std::uint32_t seenDay = kToday) {
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    addThePath(today, area, buffer.data(), day(seenDay));
    return std::string(buffer.data(), text.size());
  }

  std::vector<std::string> links() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < area.links.size(); i++) out.push_back(linkText(area.links[i]));
    return out;
  }

  std::uint32_t lastSeen(int i) const { return area.links[i].lastSeen; }

  void addKnown(int fromNet, int fromNode, int toNet, int toNode, std::uint32_t day) {
    area.links.push_back(Link{static_cast<std::int16_t>(toNet), static_cast<std::int16_t>(toNode),
                             static_cast<std::int16_t>(fromNet), static_cast<std::int16_t>(fromNode), day});
  }

  const kDate today = day(kToday);
  Area area{1, "TEST.ECHO", 30};
};

TEST_F(HarvestTest, WorkedExampleAppendsFiveLinksAndAFourthMessageOnlyRefreshes) {
  harvest(echoText("TEST.ECHO", {"25/3 100/7 1"}));
  harvest(echoText("TEST.ECHO", {"25/3 25/9", "100/1"}));
  harvest(echoText("TEST.ECHO", {"100/12 1"}));
  std::vector<std::string> expected = {"25/3>100/7", "100/7>100/1", "25/3>25/9", "25/9>100/1", "100/12>100/1"};
  EXPECT_EQ(links(), expected);
  EXPECT_EQ(area.newCount, 5);
  for (int i = 0; i < 5; i++) EXPECT_EQ(lastSeen(i), kToday);

  harvest(echoText("TEST.ECHO", {"25/3 100/7 1"}), kToday + 1);
  EXPECT_EQ(links(), expected);
  EXPECT_EQ(area.newCount, 5);
  std::vector<std::uint32_t> days;
  for (int i = 0; i < 5; i++) days.push_back(lastSeen(i));
  EXPECT_EQ(days, (std::vector<std::uint32_t>{kToday + 1, kToday + 1, kToday, kToday, kToday}));
}

struct PathCase {
  const char *name;
  std::string text;
  std::vector<std::string> links;
};

TEST_F(HarvestTest, LinksOfOneMessage) {
  const std::string head = "AREA:TEST.ECHO\rHello\rSEEN-BY: 100/1 7 25/3\r";
  const PathCase cases[] = {
      {"no PATH line", head, {}},
      {"PATH without CR before it", "\x01PATH: 25/3 100/7\r", {}},
      {"letter case of the kludge counts", head + "\x01path: 25/3 100/7\r", {}},
      {"one system", echoText("T", {"100/7"}), {}},
      {"no token", echoText("T", {"   "}), {}},
      {"last line without CR", head + "\x01PATH: 25/3 100/7", {"25/3>100/7"}},
      {"missing blank fuses tokens", head + "\x01PATH: 25/3 100/7\r\x01PATH:100/1\r", {"25/3>100/7100"}},
      {"two lines are one list", echoText("T", {"25/3 25/9", "100/1"}), {"25/3>25/9", "25/9>100/1"}},
      {"system twice in a row", echoText("T", {"100/7 7"}), {"100/7>100/7"}},
      {"pair twice in one message", echoText("T", {"25/3 100/7 25/3 100/7"}), {"25/3>100/7", "100/7>25/3"}},
      {"zone:net/node takes the zone as net", echoText("T", {"100/1 2:5020/1017"}), {"100/1>2/1"}},
      {"net/node.point gives net/node", echoText("T", {"25/3.1 3 100/7"}), {"25/3>25/3", "25/3>100/7"}},
      {"first token with a zone", echoText("T", {"2:100/1 2"}), {}},
      {"first token without slash", echoText("T", {"100 7"}), {}},
      {"first token without node", echoText("T", {"100/ 7"}), {}},
      {"token without digits is node 0", echoText("T", {"100/7 x"}), {"100/7>100/0"}},
      {"slash token without numbers keeps both", echoText("T", {"100/7 /5"}), {"100/7>100/7"}},
      {"slash token without node keeps the node", echoText("T", {"100/7 5020/"}), {"100/7>5020/7"}},
      {"white space and signs", echoText("T", {"100/7 \t8 +9 -3"}), {"100/7>100/8", "100/8>100/9", "100/9>100/-3"}},
      {"tab is part of a token", echoText("T", {"100/7\t8"}), {}},
      {"runs of blanks", echoText("T", {"  25/3    100/7  "}), {"25/3>100/7"}},
      {"LF does not end a line", head + "\x01PATH: 25/3 100/7\n\x01PATH: 1\r", {"25/3>100/7", "100/7>100/1"}},
      {"bytes above 0x7F are characters",
       echoText("T", {"25/3 \xFF"
                      "100/7 \xB3"}),
       {"25/3>25/3", "25/3>25/0"}},
      {"cut to 16 bits", echoText("T", {"100/1 32768/65535 7"}), {"100/1>-32768/-1", "-32768/-1>-32768/7"}},
      // Numbers wrap modulo 2^32 like a 32-bit accumulator, then are cut
      // to 16 bits: 4294967297 is 1, 12345678901 is 3755744309 (0x1C35
      // below), 4294967396 is 100.
      {"huge numbers wrap",
       echoText("T", {"100/1 100/4294967297 12345678901 -4294967295"}),
       {"100/1>100/1", "100/1>100/7221", "100/7221>100/1"}},
      {"huge net of the first token wraps", echoText("T", {"4294967396/1 5"}), {"100/1>100/5"}},
  };
  for (const PathCase &c : cases) {
    SCOPED_TRACE(c.name);
    clearLinks();
    harvest(c.text);
    EXPECT_EQ(links(), c.links);
    EXPECT_EQ(area.newCount, static_cast<int>(c.links.size()));
  }
}

TEST_F(HarvestTest, KnownLinkIsRefreshedOnlyForwardAndNotCountedNew) {
  addKnown(25, 3, 100, 7, kToday - 10);
  addKnown(100, 7, 100, 1, kToday + 5);
  harvest(echoText("T", {"25/3 100/7 1"}));
  EXPECT_EQ(links(), (std::vector<std::string>{"25/3>100/7", "100/7>100/1"}));
  EXPECT_EQ(lastSeen(0), kToday);
  EXPECT_EQ(lastSeen(1), kToday + 5);
  EXPECT_EQ(area.newCount, 0);
}

TEST_F(HarvestTest, LinksAreComparedAsStoredSixteenBitValues) {
  addKnown(100, 1, 100, 1, kToday - 1);
  harvest(echoText("T", {"100/65537 1"}));
  EXPECT_EQ(links(), (std::vector<std::string>{"100/1>100/1"}));
  EXPECT_EQ(lastSeen(0), kToday);
  EXPECT_EQ(area.newCount, 0);
}

TEST_F(HarvestTest, AgeGate) {
  struct {
    int keepDays;
    int dayOffset;  // seenDate minus today
    bool harvests;
  } cases[] = {{0, 0, true}, {-1, 0, false}, {5, -5, true}, {5, -6, false}, {-1, 1, true}, {-2, 1, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE("keepDays " + std::to_string(c.keepDays) + ", offset " + std::to_string(c.dayOffset));
    clearLinks();
    area.keepDays = c.keepDays;
    std::string text = echoText("T", {"25/3 100/7"});
    std::string after = harvest(text, kToday + static_cast<std::uint32_t>(c.dayOffset));
    EXPECT_EQ(area.links.size(), c.harvests ? 1 : 0);
    // A refused message is not even read: its kludges stay unmarked.
    EXPECT_EQ(after == text, !c.harvests);
  }
}

TEST_F(HarvestTest, MarksEveryKludgeWithACrBeforeIt) {
  std::string text = "\x01PATH: 1/1 2\rAREA:T\r\x01PATH: 25/3\r\x01PATH: 100/7\r\x01PATH:1";
  EXPECT_EQ(harvest(text), "\x01PATH: 1/1 2\rAREA:T\r\x02PATH: 25/3\r\x02PATH: 100/7\r\x02PATH:1");
  EXPECT_EQ(links(), (std::vector<std::string>{"25/3>100/71"}));
}

// A PATH line of exactly length characters (with the blank after the
// colon) naming the systems net/1, net/2, ...; links gets its pairs.
std::string pathLineOfLength(std::size_t length, int net, std::vector<std::string> &links) {
  const std::string prefix = std::to_string(net) + "/";
  std::string line = prefix + "1";
  for (int node = 1;; node++) {
    std::string next = " " + std::to_string(node + 1);
    if (1 + line.size() + next.size() > length) break;
    line += next;
    links.push_back(prefix + std::to_string(node) + ">" + prefix + std::to_string(node + 1));
  }
  // Leading zeros make up the rest: 0012 reads as 12.
  line.insert(line.rfind(' ') + 1, std::string(length - 1 - line.size(), '0'));
  return line;
}

// The PATH lines of a message are harvested whole up to 65536 characters
// together; one more and the message gives no link at all, rather than
// the links of a cut PATH. Every kludge is marked used either way.
TEST_F(HarvestTest, PathTextIsHarvestedWholeUpTo64KiB) {
  const std::size_t most = 64 * 1024;
  struct Case {
    const char *name;
    std::vector<std::size_t> lineLengths;
    bool harvested;
  };
  const Case cases[] = {
      {"one line, full", {most}, true},
      {"one line, one character more", {most + 1}, false},
      {"two lines, full", {most - 100, 100}, true},
      {"two lines, one character more", {most - 100, 101}, false},
      {"a long line and many short ones", {most - 3000, 1000, 1000, 1000}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    clearLinks();
    std::vector<std::string> lines, expected;
    std::string last;  // the system that ends the line before
    for (std::size_t length : c.lineLengths) {
      // Each line its own net, so that the pair across two lines shows.
      int net = static_cast<int>(lines.size()) + 1;
      std::vector<std::string> pairs;
      lines.push_back(pathLineOfLength(length, net, pairs));
      if (!last.empty()) expected.push_back(last + ">" + std::to_string(net) + "/1");
      expected.insert(expected.end(), pairs.begin(), pairs.end());
      last = pairs.back().substr(pairs.back().find('>') + 1);
    }
    std::string after = harvest(echoText("T", lines));
    EXPECT_EQ(links(), c.harvested ? expected : std::vector<std::string>{});
    EXPECT_EQ(after.find("\r\x01PATH:"), std::string::npos);
  }
}

// In inbound mode every PATH is taken to end with the node's own system,
// here 100/7, so the systems that fed the node become its senders.
TEST_F(HarvestTest, InboundModeEndsEveryPathWithTheOwnSystem) {
  const NetNode own{100, 7};
  const struct {
    const char *name;
    std::vector<std::string> pathLines;
    std::vector<std::string> links;
  } cases[] = {
      {"a link's own message", {"100/12"}, {"100/12>100/7"}},
      {"passed on by a link", {"25/3 100/12"}, {"25/3>100/12", "100/12>100/7"}},
      {"abbreviated", {"100/1 12"}, {"100/1>100/12", "100/12>100/7"}},
      {"over two kludge lines", {"25/3", "100/12"}, {"25/3>100/12", "100/12>100/7"}},
      {"already ending with the node", {"100/12 7"}, {"100/12>100/7"}},
      {"the node alone", {"100/7"}, {}},
      {"a loop through the node", {"100/7 12"}, {"100/7>100/12", "100/12>100/7"}},
      {"no PATH", {}, {}},
      {"an empty PATH", {""}, {}},
      {"a first token that is no net/node", {"12 100/1"}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    clearLinks();
    std::string text = echoText("TEST.ECHO", c.pathLines);
    addThePath(today, area, &text[0], today, &own);
    EXPECT_EQ(links(), c.links);
    EXPECT_EQ(area.newCount, static_cast<int>(c.links.size()));
  }
}

// A node with two addresses roots an area at the other one: in inbound
// mode that area's PATHs end with its root, the others' with the address.
TEST_F(HarvestTest, InboundModeEndsAnAreasPathsWithItsOwnRoot) {
  const NetNode own{100, 7};
  Area rooted(2, "ROOTED.ECHO", 60, NetNode{5020, 100});
  rooted.links.clear();
  std::string forRooted = echoText("ROOTED.ECHO", {"5020/1 2"});
  std::string forPlain = echoText("TEST.ECHO", {"5020/1 2"});
  addThePath(today, rooted, &forRooted[0], today, &own);
  addThePath(today, area, &forPlain[0], today, &own);
  std::vector<std::string> rootedLinks;
  for (std::size_t i = 0; i < rooted.links.size(); i++) rootedLinks.push_back(linkText(rooted.links[i]));
  EXPECT_EQ(rootedLinks, (std::vector<std::string>{"5020/1>5020/2", "5020/2>5020/100"}));
  EXPECT_EQ(links(), (std::vector<std::string>{"5020/1>5020/2", "5020/2>100/7"}));
}

TEST(CompLinkTest, ComparesTheFourAddressFieldsOnly) {
  Link base{100, 1, 25, 3, 7};
  struct {
    Link other;
    int equal;
  } cases[] = {
      {{100, 1, 25, 3, 7}, 1}, {{100, 1, 25, 3, 99}, 1}, {{101, 1, 25, 3, 7}, 0},
      {{100, 2, 25, 3, 7}, 0}, {{100, 1, 26, 3, 7}, 0},  {{100, 1, 25, 4, 7}, 0},
  };
  for (auto &c : cases) EXPECT_EQ(compLink(&base, &c.other), c.equal);
}

// Random texts built from the characters that matter to PATH lines: the
// harvest must stay inside its buffers, mark every kludge and never store
// one link twice.
TEST_F(HarvestTest, RandomTextsKeepTheInvariants) {
  const std::string pieces[] = {"\r\x01PATH:", " ",    "/", ":",   ".",     "-",           "+",         "\t", "\xFF",
                                "\r",          "\x01", "7", "100", "65536", "99999999999", "5020/1017", "x"};
  std::mt19937 random(20261222);
  for (int round = 0; round < 2000; round++) {
    std::string text;
    int length = static_cast<int>(random() % 400);
    for (int i = 0; i < length; i++) text += pieces[random() % (sizeof pieces / sizeof pieces[0])];
    int before = area.links.size();
    int newBefore = area.newCount;
    std::string after = harvest(text);
    ASSERT_EQ(after.find("\r\x01PATH:"), std::string::npos) << round;
    ASSERT_EQ(area.links.size() - before, area.newCount - newBefore);
  }
  for (std::size_t i = 0; i < area.links.size(); i++)
    for (std::size_t j = i + 1; j < area.links.size(); j++) ASSERT_FALSE(compLink(&area.links[i], &area.links[j]));
}

// What a search of the list from its start does with each link in turn:
// the first equal link raised, or the link appended.
void mergeBySearch(Area &area, const std::vector<LinkPair> &pairs, std::uint32_t day) {
  for (const LinkPair &pair : pairs) {
    Link link = linkOn(pair, day);
    Link *first = nullptr;
    for (Link &stored : area.links)
      if (compLink(&stored, &link)) {
        first = &stored;
        break;
      }
    if (!first) {
      area.links.push_back(link);
      area.newCount++;
    } else if (first->lastSeen < link.lastSeen) {
      first->lastSeen = link.lastSeen;
    }
  }
}

// The scan gathers a PATH text over the start of its own message text:
// that must give what gathering into a buffer of its own gives, for texts
// whose kludges follow each other closely, lie at either end, or hold
// more than a PATH text may.
TEST_F(HarvestTest, GatheringOverTheTextGivesWhatABufferGets) {
  const std::string pieces[] = {"\r\x01PATH:", "\r\x01PATH: ", "\r", "\x01", " ", "7", "100/7", "x", "5020/1017"};
  std::vector<std::string> texts = {
      "\r\x01PATH:1\r\x01PATH:2\r\x01PATH:3",
      "AREA:T\r\x01PATH: 1/1 2\r",
      "\x01PATH: 9/9\r\x01PATH: 1/1 2",
      "AREA:T\r\x01PATH: " + std::string(kPathTextSize - 3, '1') + "\r\x01PATH: 2/2 3",
      "AREA:T\r\x01PATH: " + std::string(kPathTextSize + 10, '1') + "\r\x01PATH: 2/2 3",
  };
  std::mt19937 random(20270103);
  for (int round = 0; round < 3000; round++) {
    std::string text;
    int length = static_cast<int>(random() % 60);
    for (int i = 0; i < length; i++) text += pieces[random() % (sizeof pieces / sizeof pieces[0])];
    texts.push_back(text);
  }
  std::vector<char> buffer(kPathTextSize);
  for (const std::string &text : texts) {
    std::string apart = text, over = text;
    std::size_t length = gatherPathText(day(kToday), area, &apart[0], apart.size(), day(kToday), buffer.data());
    ASSERT_EQ(gatherPathText(day(kToday), area, &over[0], over.size(), day(kToday), &over[0]), length)
        << ::testing::PrintToString(text);
    if (length == kPathTooLong) continue;
    ASSERT_EQ(std::string(over.c_str()), std::string(buffer.data(), length)) << ::testing::PrintToString(text);
  }
}

// The scan merges an area's messages a window at a time through one
// merger, which reads the list for its first small windows and then keeps
// a link index from window to window; after each window the list must be
// what searching it for each link in turn leaves: the same links in the
// same order with the same days, the same count. Few systems, so that
// consecutive messages share pairs, add links that the next one finds,
// and bring days back and forth; in every other round a loaded list of
// hundreds of other links with equal records among them (the first one
// is raised); windows of every size, from one message to all of them, and
// PATH texts of up to 66,000 characters, some too long.
TEST(IndexedAreaMergerTest, EachWindowEndsAsMergingEachMessageAtOnce) {
  const kDate today = day(kToday);
  std::mt19937 random(7);
  for (int round = 0; round < 40; round++) {
    SCOPED_TRACE(round);
    Area atOnce(1, "T", 10), merged(1, "T", 10);
    for (Area *area : {&atOnce, &merged}) {
      area->links.clear();
      area->links.push_back(Link{1, 1, 1, 2, kToday - 5});  // a loaded record
      if (round % 2 == 0) continue;
      for (int i = 0; i < 300; i++) {
        area->links.push_back(Link{static_cast<std::int16_t>(100 + i), 1, 100, 2, kToday - 3});
        if (i % 50 == 0) area->links.push_back(Link{1, static_cast<std::int16_t>(1 + i / 50 % 4), 1, 3, kToday - 8});
      }
    }
    std::size_t messages = round == 0 ? 30000 : round == 1 ? 2000 : round == 2 ? 40 : random() % 12;
    int mostHops = round == 1 ? 200 : round == 2 ? 33000 : 5;
    std::vector<std::vector<LinkPair>> links(messages);
    std::vector<std::string> texts(messages);
    std::vector<kDate> seen(messages);
    std::vector<char> path(kPathTextSize);
    for (std::size_t m = 0; m < messages; m++) {
      std::string line = "1/" + std::to_string(random() % 4 + 1);
      for (int hop = static_cast<int>(random() % mostHops); hop > 0; hop--)
        line += " " + std::to_string(random() % 4 + 1);
      texts[m] = echoText("T", {line});
      seen[m] = day(kToday - random() % 12);
      std::string copy = texts[m];
      std::size_t length = gatherPathText(today, merged, &copy[0], copy.size(), seen[m], path.data());
      if (length != 0 && length != kPathTooLong) pathLinks(merged, path.data(), nullptr, links[m]);
    }
    IndexedAreaMerger merger(merged);
    for (std::size_t done = 0; done < messages;) {
      std::size_t window = std::min<std::size_t>(messages - done, 1 + random() % (round < 3 ? 5000 : 6));
      // All the links of one merge are seen on one day, the window's.
      std::uint32_t windowDay = kToday - static_cast<std::uint32_t>(random() % 12);
      std::vector<MessageLinks> part;
      for (std::size_t m = done; m < done + window; m++) {
        part.push_back(MessageLinks{links[m].data(), links[m].size()});
        mergeBySearch(atOnce, links[m], windowDay);
      }
      merger.merge(part.data(), part.size(), windowDay);
      done += window;
      ASSERT_EQ(merged.links.size(), atOnce.links.size());
      EXPECT_EQ(merged.newCount, atOnce.newCount);
      for (std::size_t i = 0; i < atOnce.links.size(); i++) {
        ASSERT_EQ(linkText(merged.links[i]), linkText(atOnce.links[i]));
        ASSERT_EQ(merged.links[i].lastSeen, atOnce.links[i].lastSeen) << i;
      }
    }
  }
}

}  // namespace

namespace {

// A list that grows through the merger keeps little room beyond its
// links: at most an eighth more (and a few), where doubling would leave
// up to as much again unused. Windows of one new link each and of
// thousands.
TEST(IndexedAreaMergerTest, ListGrowsWithLittleRoomToSpare) {
  for (std::size_t perWindow : {1, 3000}) {
    SCOPED_TRACE(perWindow);
    Area area(1, "T", 10);
    area.links.assign(10000, Link{1, 1, 1, 1, 5});
    area.links.shrink_to_fit();
    IndexedAreaMerger merger(area);
    std::vector<LinkPair> fresh;
    for (int i = 0; i < 20000; i++) fresh.push_back(LinkPair{2, static_cast<std::int16_t>(i), 3, 4});
    for (std::size_t done = 0; done < fresh.size(); done += perWindow) {
      MessageLinks message{fresh.data() + done, std::min(perWindow, fresh.size() - done)};
      merger.merge(&message, 1, 6);
      ASSERT_EQ(area.links.size(), 10000 + done + message.count);
      ASSERT_LE(area.links.capacity(), area.links.size() + area.links.size() / 8 + 64);
    }
    EXPECT_EQ(area.newCount, 20000);
  }
}

}  // namespace
