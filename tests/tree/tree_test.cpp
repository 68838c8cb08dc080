/*
 * Checks the order NodeSort gives two nodes and the trees setNode builds from an area's link list.
 * The order tests reduce results to their sign and compare them with fixed expectations and with
 * strcmp of the printed nets. The building tests hand setNode a root and an area of hand-made
 * hops, then compare the tree's text form and the links left over, because setNode takes the links
 * it places out of the list. The last test builds a very long chain on a small stack, which a
 * builder recursing once per level would overflow.
 */
#include "tree/tree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/tree/tree_helpers.h"

namespace {

using treetest::chainNet;
using treetest::chainNode;
using treetest::Hop;
using treetest::makeNode;
using treetest::shape;
using treetest::TestArea;

// Gives -1, 0 or 1, because strcmp promises a sign but no particular size.
int sign(int v) { return (v > 0) - (v < 0); }

struct SortCase {
  int netA, nodeA, netB, nodeB;
  int expected;  // sign of NodeSort(a, b)
};

TEST(NodeSort, NetsAsTextThenNodesAsNumbers) {
  const SortCase cases[] = {
      {100, 1, 25, 1, -1},                     // "100" < "25"
      {301, 1, 31, 1, -1},                     // "301" < "31"
      {10, 1, 1, 1, 1},                        // the shorter text stands first
      {-3, 5, 0, 1, -1},                       // '-' before every digit
      {-3, 1, 100, 1, -1},                     // whatever the digits
      {2147483647, 1, -2147483647 - 1, 1, 1},  // "-2147483648" first
      {100, 7, 100, 12, -1},                   // nodes as numbers: 7 before 12
      {100, -5, 100, 3, -1},                   // signed
      {100, 7, 100, 7, 0},
      {-12, 1, -5, 1, -1},  // "-12" < "-5"
      {5, 1, 49, 1, 1},     // "49" < "5"
      {0, 1, 5, 1, -1},
      {1, 1, 10, 1, -1},  // a prefix first
      {-1, 1, -10, 1, -1},
      {2147483647, 1, 214748364, 1, 1},
  };
  for (const SortCase &c : cases) {
    Node a{c.netA, c.nodeA, 0, 0}, b{c.netB, c.nodeB, 0, 0};
    SCOPED_TRACE(std::to_string(c.netA) + "/" + std::to_string(c.nodeA) + " vs " + std::to_string(c.netB) + "/" +
                 std::to_string(c.nodeB));
    EXPECT_EQ(sign(NodeSort(a, b)), c.expected);
    // The swapped call must give the opposite sign, or a sort using the comparison would have no
    // consistent order.
    EXPECT_EQ(sign(NodeSort(b, a)), -c.expected);
  }
}

// Nets compare as the texts "%d" prints: against strcmp of those texts for
// nets of every length and sign.
TEST(NodeSort, NetOrderIsThatOfTheirPrintedTexts) {
  // The fixed seed makes each run compare the same pairs.
  std::mt19937 rnd(5);
  // Exclusive bounds on the size drawn: 10 gives 0 to 9, and 1 gives just 0. Drawing from the full
  // range alone would hardly ever give short nets.
  const int lengths[] = {1, 10, 100, 1000, 100000, 2147483647};
  for (int i = 0; i < 20000; i++) {
    auto value = [&] {
      int limit = lengths[rnd() % 6];
      int v = static_cast<int>(rnd() % static_cast<unsigned>(limit));
      // About a third turn negative. The largest draw is 2147483646, so the lowest result is
      // -2147483647 and nothing overflows.
      return rnd() % 3 == 0 ? -v - static_cast<int>(rnd() % 2) : v;
    };
    int netA = value(), netB = value();
    // Room for "-2147483648", eleven characters, and the terminating null.
    char textA[12], textB[12];
    std::snprintf(textA, sizeof textA, "%d", netA);
    std::snprintf(textB, sizeof textB, "%d", netB);
    Node a{netA, 1, 0, 0}, b{netB, 1, 0, 0};
    ASSERT_EQ(sign(NodeSort(a, b)), sign(std::strcmp(textA, textB))) << textA << " vs " << textB;
  }
}

// 25/3 fed both 100/7 and 25/9, so it stands twice. 25/9 comes last among the root's children
// because "100" sorts before "25" as text.
TEST(SetNode, WorkedExampleSortsChildrenAndUsesEveryLink) {
  auto root = makeNode(100, 1);
  TestArea t(1, "MY.ECHO", treetest::workedExampleHops());
  setNode(*root, t.area);
  EXPECT_EQ(shape(*root), "100/1(100/7(25/3),100/12,25/9(25/3))");
  EXPECT_TRUE(t.area.links.empty());
}

struct BuildCase {
  const char *name;
  std::vector<Hop> hops;
  int rootNet, rootNode;
  std::string expectedShape;
  std::vector<Hop> expectedLeft;
};

TEST(SetNode, BuildsTheTreeAndConsumesTheLinksItPlaces) {
  // A hop reads sender first, then receiver. In the loop, 2/2 hangs below 1/1 and 1/1 below 2/2;
  // the links are used up by then, so the second 1/1 is a leaf. Cut to 16 bits, 65537 would be 1
  // and 65533 would be -3, so those roots would wrongly pick up the links listed with them.
  const BuildCase cases[] = {
      {"loop shows once", {{2, 2, 1, 1}, {1, 1, 2, 2}}, 1, 1, "1/1(2/2(1/1))", {}},
      {"self link", {{5, 5, 5, 5}}, 5, 5, "5/5(5/5)", {}},
      {"second place of a system is a leaf",
       // 30/1 fed both 10/1 and 20/1; its feed 40/1 hangs below the place
       // first reached depth first (below 10/1), not the first in the list.
       {{20, 1, 1, 1}, {10, 1, 1, 1}, {30, 1, 20, 1}, {30, 1, 10, 1}, {40, 1, 30, 1}},
       1,
       1,
       "1/1(10/1(30/1(40/1)),20/1(30/1))",
       {}},
      {"root that received nothing", {{2, 2, 3, 3}}, 1, 1, "1/1", {{2, 2, 3, 3}}},
      {"empty list", {}, 1, 1, "1/1", {}},
      {"net above 16 bits", {{9, 9, 1, 1}}, 65537, 1, "65537/1", {{9, 9, 1, 1}}},
      {"node above 16 bits", {{9, 9, 1, 1}}, 1, 65537, "1/65537", {{9, 9, 1, 1}}},
      {"net of the same 16 bits as a negative one", {{1, 1, -3, 7}}, 65533, 7, "65533/7", {{1, 1, -3, 7}}},
      {"unreached links stay in order",
       {{7, 7, 8, 8}, {2, 1, 1, 1}, {6, 6, 5, 5}, {3, 1, 2, 1}, {4, 4, 3, 3}},
       1,
       1,
       "1/1(2/1(3/1))",
       {{7, 7, 8, 8}, {6, 6, 5, 5}, {4, 4, 3, 3}}},
      {"equal records give twins", {{2, 1, 1, 1}, {2, 1, 1, 1}, {3, 1, 2, 1}}, 1, 1, "1/1(2/1(3/1),2/1)", {}},
      {"negative numbers", {{-3, 1, -1, -2}, {-4, -4, -3, 1}}, -1, -2, "-1/-2(-3/1(-4/-4))", {}},
  };
  for (const BuildCase &c : cases) {
    SCOPED_TRACE(c.name);
    auto root = makeNode(c.rootNet, c.rootNode);
    TestArea t(1, "A", c.hops);
    setNode(*root, t.area);
    EXPECT_EQ(shape(*root), c.expectedShape);
    EXPECT_TRUE(t.remaining() == c.expectedLeft);
  }
}

TEST(SetNode, ChainOfAHundredThousandSystemsIsBuiltOnASmallStack) {
  const int kLinks = 100000;
  std::vector<Hop> hops;
  // Deepest link first, so every receiver is found far from the list's start.
  for (int k = kLinks - 1; k >= 0; k--) hops.push_back({chainNet(k + 1), chainNode(k + 1), chainNet(k), chainNode(k)});
  auto root = makeNode(chainNet(0), chainNode(0));
  TestArea t(1, "A", hops);
  // The lambda's references stay valid because runOnSmallStack joins the thread before it returns.
  ASSERT_TRUE(treetest::runOnSmallStack([&] { setNode(*root, t.area); }));
  EXPECT_TRUE(t.area.links.empty());

  int depth = 0;
  // Walked in a loop, since shape() recurses once per level and this tree is 100000 levels deep.
  const Node *n = &root->root();
  while (n->childCount == 1) {
    n = &root->child(*n, 0);
    depth++;
    // Stops at the first wrong system, so the depth reported below tells where the chain went
    // wrong.
    if (n->net != chainNet(depth) || n->node != chainNode(depth)) break;
  }
  EXPECT_EQ(depth, kLinks);
  EXPECT_EQ(n->net, chainNet(kLinks));
  EXPECT_EQ(n->node, chainNode(kLinks));
  EXPECT_EQ(n->childCount, 0u);
  // One node for each link and one for the root.
  EXPECT_EQ(root->nodes.size(), static_cast<std::size_t>(kLinks) + 1);
}

}  // namespace
