#include "tree/reports.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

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
// one whose lines fill several blocks, written in turn with the pictures.
Written writeAreas(unsigned threads) {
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
  std::vector<const Area *> order;
  for (const auto &t : areas) order.push_back(&t->area);
  {
    Reports reports(platform::systemFileSystem(), settings, 20000, order, indexedTree(), threads);
    for (const auto &t : areas) reports.write(t->area);
  }
  Written w;
  for (const char *name : {"1.pth", "2.pth", "3.pth", "4.pth", "1.dot", "2.dot", "3.dot", "4.dot"})
    w.files[name] = etest::readFile(name);
  for (const auto &t : areas)
    w.remaining.push_back(t->remaining());
  return w;
}

class ReportsTest : public etest::InScratchDir {};

// Drawn on the caller's thread, or a window of areas at a time on threads
// (three areas in a window, so that the last area is drawn in a window of
// its own): the same files, and the same links left in each list.
TEST_F(ReportsTest, SameFilesAtEveryThreadCount) {
  Written here = writeAreas(0);
  ASSERT_GT(here.files["4.pth"].size(), 3u << 20);  // several blocks
  EXPECT_EQ(here.remaining[1], (std::vector<treetest::Hop>{{9, 9, 8, 8}}));
  for (unsigned threads : {1u, 3u, 8u}) {
    SCOPED_TRACE(threads);
    Written threaded = writeAreas(threads);
    for (const auto &[name, bytes] : here.files) EXPECT_TRUE(threaded.files[name] == bytes) << name;
    EXPECT_TRUE(threaded.remaining == here.remaining);
  }
}

// Reports made for areas that are never written, or written only in part,
// go without waiting.
TEST_F(ReportsTest, StopsWithAreasNotWritten) {
  std::vector<treetest::Hop> hops = manyLongLines();
  TestArea first(1, "A", hops, treetest::rootAt(treetest::chainNet(0), treetest::chainNode(0)));
  TestArea second(2, "B", hops, treetest::rootAt(treetest::chainNet(0), treetest::chainNode(0)));
  for (unsigned threads : {0u, 4u}) {
    platform::FileSystem &files = platform::systemFileSystem();
    { Reports untouched(files, TreeSettings(), 0, {&first.area, &second.area}, indexedTree(), threads); }
    Reports partly(files, TreeSettings(), 0, {&second.area, &first.area}, indexedTree(), threads);
    partly.write(second.area);
    EXPECT_TRUE(second.area.links.empty());
    EXPECT_EQ(first.area.links.size(), hops.size());
  }
}

}  // namespace
