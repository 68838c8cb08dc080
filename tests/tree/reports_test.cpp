#include "tree/reports.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lib/parallel.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_support.h"
#include "tests/tree/tree_helpers.h"

namespace {

using treetest::TestArea;

// A chain deeper than the levels drawn and 8000 systems at its hundredth
// level: lines of about 400 characters at the default fill, several blocks.
std::vector<treetest::Hop> manyLongLines() { return treetest::broomHops(3000, 8000); }

struct Written {
  std::map<std::string, std::string> files;
  std::vector<std::vector<treetest::Hop>> remaining;
};

// Areas of different shapes, one with an own root, one without links and
// one whose lines fill several blocks, written with the pictures, each by
// one of threads; heldLinks small enough makes the deep one wait to be
// drawn alone.
Written writeAreas(unsigned threads, std::size_t heldLinks) {
  std::vector<std::unique_ptr<TestArea>> areas;
  areas.emplace_back(new TestArea(1, "A", treetest::workedExampleHops(), treetest::rootAt(100, 1)));
  areas.emplace_back(new TestArea(2, "B", {{2, 1, 1, 1}, {3, 1, 2, 1}, {4, 1, 1, 1}, {9, 9, 8, 8}}));
  areas.emplace_back(new TestArea(3, "C", {}));
  areas.emplace_back(
      new TestArea(4, "D", manyLongLines(), treetest::rootAt(treetest::chainNet(0), treetest::chainNode(0))));
  TreeSettings settings;
  settings.defaultRoot = NetNode{1, 1};
  settings.shift = 4;
  settings.graph = true;
  Reports reports(platform::systemFileSystem(), settings, 20000, indexedTree(), heldLinks);
  parallelFor(areas.size(), threads, [&](std::size_t i) { reports.write(areas[i]->area); });
  Written w;
  for (const char *name : {"1.pth", "2.pth", "3.pth", "4.pth", "1.dot", "2.dot", "3.dot", "4.dot"})
    w.files[name] = etest::readFile(name);
  for (const auto &t : areas) w.remaining.push_back(t->remaining());
  return w;
}

class ReportsTest : public etest::InScratchDir {};

// Written in turn on the caller's thread, or at once on threads, with room
// for every tree or so little that the largest is drawn alone: the same
// files, and the same links left in each list.
TEST_F(ReportsTest, SameFilesAtEveryThreadCount) {
  Written here = writeAreas(0, Reports::kHeldLinks);
  ASSERT_GT(here.files["4.pth"].size(), 3u << 20);  // several blocks
  EXPECT_EQ(here.remaining[1], (std::vector<treetest::Hop>{{9, 9, 8, 8}}));
  for (unsigned threads : {1u, 3u, 8u}) {
    for (std::size_t held : {Reports::kHeldLinks, std::size_t{100}}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(held) + " links held");
      Written threaded = writeAreas(threads, held);
      for (const auto &[name, bytes] : here.files) EXPECT_TRUE(threaded.files[name] == bytes) << name;
      EXPECT_TRUE(threaded.remaining == here.remaining);
    }
  }
}

// What an area's picture and report may take, by which areas are written
// beside each other on a disk with room for them: never less than they
// take, for wide and deep trees, long tags, wide fills and UTF-8.
TEST_F(ReportsTest, FilesTakeNoMoreThanTheMostBytesTold) {
  const struct {
    const char *name;
    std::vector<treetest::Hop> hops;
    NetNode root;
    int shift;
    Charset charset;
  } cases[] = {
      {"worked example", treetest::workedExampleHops(), {100, 1}, 3, Charset::kCp437},
      {"deeper than drawn, long lines", manyLongLines(), {1, 0}, 3, Charset::kUtf8},
      {"no links", {}, {1, 1}, 3, Charset::kUtf8},
      {"deeper than drawn, in ASCII", manyLongLines(), {1, 0}, 3, Charset::kAscii},
      {"one link, widest fill", {{2, 1, 1, 1}}, {1, 1}, 300, Charset::kUtf8},
      {"a chain deeper than drawn, widest fill", treetest::broomHops(150, 3), {1, 0}, 256, Charset::kUtf8},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tag(200, '\xC4');
    TestArea t(5, tag.c_str(), c.hops, treetest::rootAt(c.root.net, c.root.node));
    TreeSettings settings;
    settings.shift = c.shift;
    settings.charset = c.charset;
    settings.graph = true;
    Reports reports(platform::systemFileSystem(), settings, 20000);
    std::uint64_t most = reports.mostBytes(t.area);
    reports.write(t.area);
    std::uint64_t taken = etest::readFile("5.pth").size() + etest::readFile("5.dot").size();
    EXPECT_GT(taken, 200u);
    EXPECT_LE(taken, most);
  }
}

// Grows trees slowly, counting the links of those being grown at once.
class WatchedTree : public TreeMethod {
 public:
  explicit WatchedTree(std::size_t held) : held_(held) {}
  void grow(Tree &tree, const std::vector<Link> &links, std::vector<char> &used) const override {
    std::size_t now = growing_ += links.size();
    int together = ++trees_;
    // Timed by the clock: under Wine a short sleep can last nothing, and
    // trees that never wait are never grown at once.
    for (int i = 0; i < 4; i++) {
      check(links.size(), now);
      auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
      while (std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::microseconds(200));
      now = growing_.load();
    }
    for (int seen = mostTogether_; together > seen && !mostTogether_.compare_exchange_weak(seen, together);) {
    }
    --trees_;
    growing_ -= links.size();
    indexedTree().grow(tree, links, used);
  }
  int mostTogether() const { return mostTogether_; }
  int overdrawn() const { return overdrawn_; }

 private:
  // A tree larger than what may be held is the only one.
  void check(std::size_t own, std::size_t now) const {
    if (own > held_ ? now != own : now > held_) ++overdrawn_;
  }
  const std::size_t held_;
  mutable std::atomic<std::size_t> growing_{0};
  mutable std::atomic<int> trees_{0}, mostTogether_{0}, overdrawn_{0};
};

// Many areas written on many threads hold no more links in their trees
// than Reports was given, and one too large for that alone; trees that fit
// together are grown at once.
TEST_F(ReportsTest, TreesHeldAtOnceStayWithinTheLinksGiven) {
  constexpr std::size_t kHeld = 1000;
  std::vector<std::unique_ptr<TestArea>> areas;
  for (int a = 1; a <= 12; a++) {
    std::vector<treetest::Hop> hops;
    int links = a % 4 == 0 ? 1500 : 300;  // every fourth larger than what may be held
    for (int k = 0; k < links; k++) hops.push_back({a, k + 2, 1, 1});
    areas.emplace_back(new TestArea(a, "AREA", hops, treetest::rootAt(1, 1)));
  }
  WatchedTree watched(kHeld);
  Reports reports(platform::systemFileSystem(), TreeSettings(), 20000, watched, kHeld);
  parallelFor(areas.size(), 8, [&](std::size_t i) { reports.write(areas[i]->area); });
  EXPECT_EQ(watched.overdrawn(), 0);
  EXPECT_GE(watched.mostTogether(), 2) << "no trees were grown at once: the test showed nothing";
  for (const auto &t : areas) EXPECT_TRUE(t->area.links.empty());
}

}  // namespace
