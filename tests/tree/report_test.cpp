#include "tree/report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "driver/settings.h"
#include "lib/filename.h"
#include "tests/support/test_support.h"
#include "tests/tree/tree_helpers.h"
#include "tree/tree.h"

namespace {

using treetest::Hop;
using treetest::makeNode;
using treetest::TestArea;

const std::string kHeader = "/*{\n  Path for MY.ECHO:\n";

bool flagsClear() {
  return std::all_of(lastAtLevel.begin(), lastAtLevel.end(), [](int f) { return f == 0; });
}

// Each test writes its reports into a fresh directory made current.
class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(here.valid());
    indentWidth = 2;
    drawDepth = 1;
  }
  void TearDown() override {
    indentWidth = 3;
    defaultRoot.net = 0;
    defaultRoot.node = 0;
  }

  std::string report(int number) { return etest::readFile(dir / (std::to_string(number) + ".pth")); }

  etest::TempDir dir;
  cDir here{dir.path().c_str()};
};

struct WidthCase {
  int fill;
  std::string body;
};

TEST_F(ReportTest, WorkedExampleAtEachWidth) {
  const WidthCase cases[] = {
      {2,
       "\xC0\xC4\xC4"
       "100/1\n"
       "   \xC3\xC4\xC4"
       "100/7\n"
       "   \xB3  \xC0\xC4\xC4"
       "25/3\n"
       "   \xC3\xC4\xC4"
       "100/12\n"
       "   \xC0\xC4\xC4"
       "25/9\n"
       "      \xC0\xC4\xC4"
       "25/3\n"},
      {0,
       "\xC0"
       "100/1\n"
       " \xC3"
       "100/7\n"
       " \xB3\xC0"
       "25/3\n"
       " \xC3"
       "100/12\n"
       " \xC0"
       "25/9\n"
       "  \xC0"
       "25/3\n"},
      {3,
       "\xC0\xC4\xC4\xC4"
       "100/1\n"
       "    \xC3\xC4\xC4\xC4"
       "100/7\n"
       "    \xB3   \xC0\xC4\xC4\xC4"
       "25/3\n"
       "    \xC3\xC4\xC4\xC4"
       "100/12\n"
       "    \xC0\xC4\xC4\xC4"
       "25/9\n"
       "        \xC0\xC4\xC4\xC4"
       "25/3\n"},
  };
  for (const WidthCase &c : cases) {
    SCOPED_TRACE("fill " + std::to_string(c.fill));
    indentWidth = c.fill;
    auto root = makeNode(100, 1);
    TestArea t(12, "MY.ECHO", treetest::workedExampleHops(), root.get());
    etest::writeFile(dir / "12.pth", std::string(2000, 'x'));  // an old report is replaced
    draw(t.area);
    EXPECT_EQ(report(12), etest::textMode(kHeader + c.body));
    EXPECT_EQ(t.area.links->count, 0);
  }
}

// Levels whose node has siblings below keep their vertical line; a flag set
// by a last child (11/1) must not leak into a later node of the same level (4/1).
TEST_F(ReportTest, IrregularTreeKeepsEachLevelsColumn) {
  auto root = makeNode(1, 1);
  TestArea t(3, "MY.ECHO",
             {{3, 1, 1, 1},
              {2, 1, 1, 1},
              {10, 1, 1, 1},
              {4, 1, 2, 1},
              {5, 1, 2, 1},
              {6, 1, 4, 1},
              {7, 1, 5, 1},
              {8, 1, 7, 1},
              {9, 1, 3, 1},
              {11, 1, 10, 1},
              {12, 1, 11, 1}},
             root.get());
  lastAtLevel.assign(20, 1);  // left over from an earlier report
  draw(t.area);
  EXPECT_EQ(report(3), etest::textMode(kHeader + "\xC0\xC4\xC4"
                                                 "1/1\n"
                                                 "   \xC3\xC4\xC4"
                                                 "10/1\n"
                                                 "   \xB3  \xC0\xC4\xC4"
                                                 "11/1\n"
                                                 "   \xB3     \xC0\xC4\xC4"
                                                 "12/1\n"
                                                 "   \xC3\xC4\xC4"
                                                 "2/1\n"
                                                 "   \xB3  \xC3\xC4\xC4"
                                                 "4/1\n"
                                                 "   \xB3  \xB3  \xC0\xC4\xC4"
                                                 "6/1\n"
                                                 "   \xB3  \xC0\xC4\xC4"
                                                 "5/1\n"
                                                 "   \xB3     \xC0\xC4\xC4"
                                                 "7/1\n"
                                                 "   \xB3        \xC0\xC4\xC4"
                                                 "8/1\n"
                                                 "   \xC0\xC4\xC4"
                                                 "3/1\n"
                                                 "      \xC0\xC4\xC4"
                                                 "9/1\n"));
  EXPECT_EQ(drawDepth, 1);
  EXPECT_TRUE(flagsClear());
}

TEST_F(ReportTest, SmallTrees) {
  struct Case {
    const char *name;
    std::vector<Hop> hops;
    int rootNet, rootNode;
    std::string body;
  };
  const Case cases[] = {
      {"root without children",
       {{2, 2, 3, 3}},
       100,
       1,
       "\xC0\xC4\xC4"
       "100/1\n"},
      {"negative numbers",
       {{-5, -7, -3, 1}},
       -3,
       1,
       "\xC0\xC4\xC4"
       "-3/1\n"
       "   \xC0\xC4\xC4"
       "-5/-7\n"},
      {"widest numbers of a root",
       {},
       -2147483647 - 1,
       2147483647,
       "\xC0\xC4\xC4"
       "-2147483648/2147483647\n"},
      {"widest numbers of a link",
       {{-32768, 32767, 0, 0}},
       0,
       0,
       "\xC0\xC4\xC4"
       "0/0\n"
       "   \xC0\xC4\xC4"
       "-32768/32767\n"},
      {"loop",
       {{2, 2, 1, 1}, {1, 1, 2, 2}},
       1,
       1,
       "\xC0\xC4\xC4"
       "1/1\n"
       "   \xC0\xC4\xC4"
       "2/2\n"
       "      \xC0\xC4\xC4"
       "1/1\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto root = makeNode(c.rootNet, c.rootNode);
    TestArea t(4, "MY.ECHO", c.hops, root.get());
    draw(t.area);
    EXPECT_EQ(report(4), etest::textMode(kHeader + c.body));
  }
}

TEST_F(ReportTest, AreasWithoutRootShareTheDefaultRoot) {
  defaultRoot.net = 100;
  defaultRoot.node = 1;
  TestArea first(1, "FIRST", {{2, 1, 100, 1}, {3, 1, 2, 1}});
  TestArea second(2, "SECOND", {{4, 1, 100, 1}});
  draw(first.area);
  draw(second.area);
  EXPECT_EQ(report(1), etest::textMode("/*{\n  Path for FIRST:\n"
                                       "\xC0\xC4\xC4"
                                       "100/1\n"
                                       "   \xC0\xC4\xC4"
                                       "2/1\n"
                                       "      \xC0\xC4\xC4"
                                       "3/1\n"));
  EXPECT_EQ(report(2), etest::textMode("/*{\n  Path for SECOND:\n"
                                       "\xC0\xC4\xC4"
                                       "100/1\n"
                                       "   \xC0\xC4\xC4"
                                       "4/1\n"));
  EXPECT_EQ(treetest::shape(defaultRoot), "100/1(4/1)");
}

TEST_F(ReportTest, DefaultRootWithoutAddressIsZero) {
  TestArea t(5, "MY.ECHO", {});
  draw(t.area);
  EXPECT_EQ(report(5), etest::textMode(kHeader + "\xC0\xC4\xC4"
                                                 "0/0\n"));
}

TEST_F(ReportTest, ReportThatCannotBeOpenedIsSkippedButTheLinksAreUsed) {
  ASSERT_TRUE(std::filesystem::create_directory(dir / "7.pth"));
  auto root = makeNode(100, 1);
  TestArea t(7, "MY.ECHO", treetest::workedExampleHops(), root.get());
  draw(t.area);
  EXPECT_EQ(t.area.links->count, 0);
  EXPECT_EQ(treetest::shape(*root), "100/1(100/7(25/3),100/12,25/9(25/3))");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "7.pth"));
  EXPECT_EQ(drawDepth, 1);
}

// Every node of a chain is an only child: each line is one blank column per
// level above it, the corner and the fill.
std::string chainLine(int depth, int fill, const std::string &address) {
  return std::string(static_cast<std::size_t>((depth - 1) * (fill + 1)), ' ') + "\xC0" +
         std::string(static_cast<std::size_t>(fill), '\xC4') + address + "\n";
}

TEST_F(ReportTest, ChainDeeperThanTheOldFlagTable) {
  const int kLinks = 3000;
  std::vector<Hop> hops;
  for (int k = 0; k < kLinks; k++) hops.push_back({1, k + 1, 1, k});
  auto root = makeNode(1, 0);
  TestArea t(8, "MY.ECHO", hops, root.get());
  draw(t.area);
  std::string expected = kHeader;
  for (int k = 0; k <= kLinks; k++) expected += chainLine(k + 1, 2, "1/" + std::to_string(k));
  std::string got = report(8);
  EXPECT_EQ(got, etest::textMode(expected));
  std::string lastLine = got.substr(got.rfind('\n', got.size() - 2) + 1);
  EXPECT_EQ(lastLine.find_first_not_of(' '), static_cast<std::size_t>(kLinks * 3));
  EXPECT_EQ(drawDepth, 1);
  EXPECT_TRUE(flagsClear());
}

// Each chain node 1/k has the chain's next node and a leaf 2/k+1 below it; the
// leaf sorts last, so every chain node has a sibling and keeps its column.
TEST_F(ReportTest, CombKeepsVerticalLinesBeyondTwoHundredLevels) {
  const int kDepth = 250;
  indentWidth = 1;
  std::vector<Hop> hops;
  for (int k = 0; k < kDepth; k++) {
    hops.push_back({2, k + 1, 1, k});
    hops.push_back({1, k + 1, 1, k});
  }
  auto root = makeNode(1, 0);
  TestArea t(9, "MY.ECHO", hops, root.get());
  draw(t.area);
  const std::string tee = "\xC3\xC4";
  const std::string corner = "\xC0\xC4";
  auto columns = [](int k) {  // of the lines k levels below the root
    std::string c = "  ";
    for (int i = 1; i < k; i++) c += "\xB3 ";
    return c;
  };
  std::string expected = kHeader + corner + "1/0\n";
  for (int k = 1; k <= kDepth; k++) expected += columns(k) + tee + "1/" + std::to_string(k) + "\n";
  for (int k = kDepth; k >= 1; k--) expected += columns(k) + corner + "2/" + std::to_string(k) + "\n";
  EXPECT_EQ(report(9), etest::textMode(expected));
  EXPECT_TRUE(flagsClear());
}

#ifdef _WIN32
const char kNullDevice[] = "NUL";
#else
const char kNullDevice[] = "/dev/null";
#endif

TEST_F(ReportTest, ChainOfAHundredThousandSystemsIsDrawn) {
  const int kLinks = 100000;
  indentWidth = 0;
  std::vector<Hop> hops;
  for (int k = 0; k < kLinks; k++) hops.push_back({1 + (k + 1) / 30000, (k + 1) % 30000, 1 + k / 30000, k % 30000});
  auto root = makeNode(1, 0);
  TestArea t(10, "MY.ECHO", hops, root.get());
  std::FILE *sink = std::fopen(kNullDevice, "w");
  ASSERT_NE(sink, nullptr);
  ASSERT_TRUE(treetest::runOnSmallStack([&] {
    setNode(*root, t.area);
    drawNode(sink, root.get(), 1);
  }));
  std::fclose(sink);
  EXPECT_EQ(drawDepth, 1);
  EXPECT_GE(lastAtLevel.size(), static_cast<std::size_t>(kLinks));
  EXPECT_TRUE(flagsClear());
  EXPECT_EQ(t.area.links->count, 0);
  ASSERT_TRUE(treetest::runOnSmallStack([&] { root.reset(); }));
}

}  // namespace
