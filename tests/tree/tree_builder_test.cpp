#include "tree/tree_builder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/file_systems.h"
#include "tests/tree/tree_helpers.h"

namespace {

using treetest::TestArea;

// What drawing the area's tree where it is built gives: the links placed
// and the lines.
struct Drawn {
  std::vector<char> used;
  std::string lines;
};

Drawn drawnHere(const ::Run &run, const Area &area) {
  std::unique_ptr<BuiltTree> tree = buildTree(run, area);
  etest::MemoryFile file;
  EXPECT_TRUE(drawNode(file, &tree->root, 1, fillOf(run.settings.shift), run.settings.charset));
  return Drawn{tree->used, file.bytes()};
}

// A chain deeper than the levels drawn and 8000 systems at its hundredth
// level: lines of about 400 characters at the default fill, several blocks.
std::vector<treetest::Hop> manyLongLines() { return treetest::broomHops(3000, 8000); }

// Areas of different shapes, one with an own root, one without links and
// one whose lines fill several blocks: built and drawn on
// the builder's thread while the caller takes them in turn, each gives the
// links placed and the lines of building and drawing it here, and the
// lists are only read. A tree whose lines are skipped leaves the next one
// in step.
TEST(TreeBuilder, GivesEachTreeInTheOrderQueuedAsDrawingItHere) {
  ::Run run(platform::systemFileSystem());
  run.settings.defaultRoot = NetNode{1, 1};
  run.settings.shift = 4;
  std::vector<std::unique_ptr<TestArea>> areas;
  areas.emplace_back(new TestArea(1, "A", treetest::workedExampleHops(), treetest::rootAt(100, 1)));
  areas.emplace_back(new TestArea(2, "B", {{2, 1, 1, 1}, {3, 1, 2, 1}, {4, 1, 1, 1}}));
  areas.emplace_back(new TestArea(3, "C", {}));
  areas.back()->area.links.reset();
  areas.emplace_back(
      new TestArea(4, "D", manyLongLines(), treetest::rootAt(treetest::chainNet(0), treetest::chainNode(0))));
  std::vector<Drawn> want;
  for (const auto &t : areas) want.push_back(drawnHere(run, t->area));
  ASSERT_GT(want[3].lines.size(), 3u << 20);  // several blocks

  TreeBuilder builder(run);
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE(round);
    std::size_t queued = 0;
    for (std::size_t i = 0; i < areas.size(); i++) {
      // As the driver does: the next area queued before the current one
      // is taken.
      for (; queued <= i + 1 && queued < areas.size(); queued++) builder.queue(areas[queued]->area);
      EXPECT_EQ(builder.take(), want[i].used);
      if (round == 1 && i % 2 == 0) {
        builder.skipLines();
        continue;
      }
      etest::MemoryFile file;
      EXPECT_TRUE(builder.writeLines(file));
      EXPECT_EQ(file.bytes(), want[i].lines);
      builder.skipLines();
    }
  }
  EXPECT_EQ(areas[0]->remaining(), treetest::workedExampleHops());
}

// Trees queued and never taken, or taken and not written, go with the
// builder.
TEST(TreeBuilder, StopsWithTreesNotTakenOrNotWritten) {
  ::Run run(platform::systemFileSystem());
  std::vector<treetest::Hop> hops = manyLongLines();
  TestArea t(1, "A", hops, treetest::rootAt(treetest::chainNet(0), treetest::chainNode(0)));
  TreeBuilder builder(run);
  builder.queue(t.area);
  builder.queue(t.area);
  EXPECT_EQ(builder.take().size(), hops.size());
}

}  // namespace
