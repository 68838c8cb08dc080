#include "tree/tree_builder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/tree/tree_helpers.h"

namespace {

using treetest::Hop;
using treetest::shape;
using treetest::TestArea;

// Areas of different shapes, one with an own root and one without links:
// built on the builder's thread while the caller takes them in turn, each
// tree is the one buildTree gives, and the lists are only read.
TEST(TreeBuilder, GivesTheTreesInTheOrderQueuedAndLeavesTheListsAlone) {
  ::Run run(platform::systemFileSystem());
  run.settings.defaultRoot = NetNode{1, 1};
  std::vector<std::unique_ptr<TestArea>> areas;
  areas.emplace_back(new TestArea(1, "A", treetest::workedExampleHops(), treetest::rootAt(100, 1)));
  areas.emplace_back(new TestArea(2, "B", {{2, 1, 1, 1}, {3, 1, 2, 1}, {4, 1, 1, 1}}));
  areas.emplace_back(new TestArea(3, "C", {}));
  areas.back()->area.links.reset();
  areas.emplace_back(new TestArea(4, "D", {{7, 7, 8, 8}, {5, 1, 1, 1}, {5, 1, 1, 1}}));
  std::vector<std::string> want;
  for (const auto &t : areas) want.push_back(shape(buildTree(run, t->area)->root));

  TreeBuilder builder(run);
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE(round);
    std::size_t queued = 0;
    for (std::size_t i = 0; i < areas.size(); i++) {
      // As the driver does: the next area queued before the current one
      // is taken.
      for (; queued <= i + 1 && queued < areas.size(); queued++) builder.queue(areas[queued]->area);
      std::unique_ptr<BuiltTree> tree = builder.take();
      EXPECT_EQ(shape(tree->root), want[i]);
      const tArray<Link> *links = areas[i]->area.links.get();
      EXPECT_EQ(tree->used.size(), links ? static_cast<std::size_t>(links->count) : 0u);
      builder.discard(std::move(tree));
    }
  }
  EXPECT_EQ(areas[0]->remaining(), treetest::workedExampleHops());
}

// Trees queued and never taken are destroyed with the builder.
TEST(TreeBuilder, StopsWithTreesNotTaken) {
  ::Run run(platform::systemFileSystem());
  TestArea t(1, "A", treetest::workedExampleHops(), treetest::rootAt(100, 1));
  TreeBuilder builder(run);
  builder.queue(t.area);
  builder.queue(t.area);
  EXPECT_EQ(shape(builder.take()->root), "100/1(100/7(25/3),100/12,25/9(25/3))");
}

}  // namespace
