// The Graphviz picture of an area's links, "%d.dot", written by draw with
// Graph Yes: its bytes, the report beside it, and a picture that cannot be
// written.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/file_systems.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_support.h"
#include "tests/tree/tree_helpers.h"
#include "tree/report.h"

namespace {

using treetest::Hop;
using treetest::rootAt;
using treetest::TestArea;

constexpr std::uint32_t kToday = 2457948;

// A hop and the days since it was last seen (negative: a later day).
struct AgedHop {
  Hop hop;
  int age;
};

// The area's own root 100/1, not the Address 2/2. 25/3 feeds 100/7 and
// 100/12, which feed each other; 5020/1 and 5020/2 feed each other and
// never reach the root, so the tree leaves them out, and so -3/1, which
// feeds 5020/1 with a day two days ahead.
const std::vector<AgedHop> kHops = {
    {{100, 7, 100, 1}, 0},    {{100, 12, 100, 1}, 5},  {{25, 3, 100, 7}, 0},
    {{25, 3, 100, 12}, 12},   {{100, 12, 100, 7}, 1},  {{100, 7, 100, 12}, 0},
    {{5020, 1, 5020, 2}, 40}, {{5020, 2, 5020, 1}, 0}, {{-3, 1, 5020, 1}, -2},
};

const char kLegend[] =
    "\\nlinks from sender to receiver, days since last seen\\nbold: in the report's tree, dashed: not, blue: seen "
    "today\"];\n";

const std::string kPicture = std::string(
                                 "digraph \"MY.ECHO\" {\n"
                                 "  graph [rankdir=BT, labelloc=t, label=\"MY.ECHO") +
                             kLegend +
                             "  node [shape=box];\n"
                             "  \"100/1\" [shape=doubleoctagon, style=filled, fillcolor=lightgoldenrod];\n"
                             "  \"-3/1\";\n"
                             "  \"25/3\";\n"
                             "  \"100/7\";\n"
                             "  \"100/12\";\n"
                             "  \"5020/1\";\n"
                             "  \"5020/2\";\n"
                             "  edge [style=bold, color=blue, fontcolor=blue, label=\"0d\"];\n"
                             "  \"25/3\" -> \"100/7\";\n"
                             "  \"100/7\" -> {\"100/1\" \"100/12\"};\n"
                             "  edge [style=dashed, color=blue, fontcolor=blue, label=\"0d\"];\n"
                             "  \"5020/2\" -> \"5020/1\";\n"
                             "  edge [style=bold, color=black, fontcolor=black];\n"
                             "  \"25/3\" -> \"100/12\" [label=\"12d\"];\n"
                             "  \"100/12\" -> \"100/1\" [label=\"5d\"];\n"
                             "  \"100/12\" -> \"100/7\" [label=\"1d\"];\n"
                             "  edge [style=dashed, color=gray50, fontcolor=gray50];\n"
                             "  \"-3/1\" -> \"5020/1\" [label=\"-2d\"];\n"
                             "  \"5020/1\" -> \"5020/2\" [label=\"40d\"];\n"
                             "}\n";

class GraphTest : public etest::InScratchDir {
 protected:
  void SetUp() override {
    etest::InScratchDir::SetUp();
    run.settings.shift = 3;
    run.settings.defaultRoot = NetNode{2, 2};
    run.today.dayNumber = kToday;
  }

  // An area of the hops, each with its age.
  static void age(TestArea &t, const std::vector<AgedHop> &hops) {
    for (std::size_t i = 0; i < hops.size(); i++)
      t.area.links[i].lastSeen = kToday - static_cast<std::uint32_t>(hops[i].age);
  }

  static std::vector<Hop> hopsOf(const std::vector<AgedHop> &hops) {
    std::vector<Hop> out;
    for (const AgedHop &h : hops) out.push_back(h.hop);
    return out;
  }

  std::string read(const std::string &name) const { return etest::readFile(at(name)); }

  treetest::Drawing run{platform::systemFileSystem()};
};

// The report and the links left are those of a run without the picture.
TEST_F(GraphTest, PictureOfASmallAreaAndTheSameReport) {
  TestArea plain(4, "MY.ECHO", hopsOf(kHops), rootAt(100, 1));
  treetest::draw(run, plain.area);
  std::string report = read("4.pth");
  ASSERT_FALSE(etest::fileExists(at("4.dot")));

  run.settings.graph = 1;
  TestArea t(4, "MY.ECHO", hopsOf(kHops), rootAt(100, 1));
  age(t, kHops);
  treetest::draw(run, t.area);
  EXPECT_EQ(read("4.dot"), etest::textMode(kPicture));
  EXPECT_FALSE(etest::fileExists(at("4.dtn")));
  EXPECT_EQ(read("4.pth"), report);
  EXPECT_EQ(t.remaining(), plain.remaining());
  EXPECT_EQ(t.remaining().size(), 3u);
}

TEST_F(GraphTest, TagsRootsAndTwins) {
  run.settings.graph = 1;
  const std::string header = "  node [shape=box];\n";
  const struct {
    const char *name;
    const char *tag;
    std::vector<AgedHop> hops;
    bool ownRoot;
    std::string picture;
  } cases[] = {
      {"no links: the Address alone",
       "E",
       {},
       false,
       std::string("digraph \"E\" {\n  graph [rankdir=BT, labelloc=t, label=\"E") + kLegend + header +
           "  \"2/2\" [shape=doubleoctagon, style=filled, fillcolor=lightgoldenrod];\n}\n"},
      // A quote and a backslash escaped, code page 437's 0x84 in UTF-8.
      {"a tag to escape",
       "A\"B\\C\x84",
       {{{1, 1, 2, 2}, 3}},
       false,
       std::string("digraph \"A\\\"B\\\\C\xC3\xA4\" {\n  graph [rankdir=BT, labelloc=t, label=\"A\\\"B\\\\C\xC3\xA4") +
           kLegend + header +
           "  \"2/2\" [shape=doubleoctagon, style=filled, fillcolor=lightgoldenrod];\n"
           "  \"1/1\";\n"
           "  edge [style=bold, color=black, fontcolor=black];\n"
           "  \"1/1\" -> \"2/2\" [label=\"3d\"];\n}\n"},
      // Twin records from a database: one edge per group, the first.
      {"twin records",
       "E",
       {{{1, 1, 2, 2}, 3}, {{1, 1, 2, 2}, 0}, {{1, 1, 2, 2}, 7}, {{1, 1, 2, 2}, 0}},
       false,
       std::string("digraph \"E\" {\n  graph [rankdir=BT, labelloc=t, label=\"E") + kLegend + header +
           "  \"2/2\" [shape=doubleoctagon, style=filled, fillcolor=lightgoldenrod];\n"
           "  \"1/1\";\n"
           "  edge [style=bold, color=blue, fontcolor=blue, label=\"0d\"];\n"
           "  \"1/1\" -> \"2/2\";\n"
           "  edge [style=bold, color=black, fontcolor=black];\n"
           "  \"1/1\" -> \"2/2\" [label=\"3d\"];\n}\n"},
      // A root outside the 16 bits of a link is none of the links' systems.
      {"an own root no link can reach",
       "E",
       {{{4, 464, 2, 2}, 1}},
       true,
       std::string("digraph \"E\" {\n  graph [rankdir=BT, labelloc=t, label=\"E") + kLegend + header +
           "  \"65538/2\" [shape=doubleoctagon, style=filled, fillcolor=lightgoldenrod];\n"
           "  \"2/2\";\n"
           "  \"4/464\";\n"
           "  edge [style=dashed, color=gray50, fontcolor=gray50];\n"
           "  \"4/464\" -> \"2/2\" [label=\"1d\"];\n}\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TestArea t(9, c.tag, hopsOf(c.hops), c.ownRoot ? rootAt(65538, 2) : std::nullopt);
    age(t, c.hops);
    treetest::draw(run, t.area);
    EXPECT_EQ(read("9.dot"), etest::textMode(c.picture));
  }
}

// A picture that cannot be written keeps the old one and leaves no fresh
// file; the report is written all the same.
TEST_F(GraphTest, PictureThatCannotBeWrittenKeepsTheOldOne) {
  const struct {
    const char *name;
    etest::FileOp op;
    const char *suffix;
  } cases[] = {
      {"fresh file cannot be opened", etest::FileOp::kOpen, ".dtn"},
      {"its write fails", etest::FileOp::kWrite, ".dtn"},
      {"it cannot replace the old", etest::FileOp::kReplace, ".dot"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    etest::FaultFileSystem failing;
    treetest::Drawing faulty{failing};
    faulty.settings.shift = 3;
    faulty.settings.graph = 1;
    failing.fail(c.op, 1, c.op == etest::FileOp::kWrite ? ENOSPC : EIO, c.suffix);
    etest::writeFile(at("6.dot"), "old picture\n");
    std::remove(at("6.pth").c_str());
    TestArea t(6, "MY.ECHO", treetest::workedExampleHops(), rootAt(100, 1));
    treetest::draw(faulty, t.area);
    EXPECT_EQ(failing.injected(), 1);
    EXPECT_EQ(read("6.dot"), "old picture\n");
    EXPECT_FALSE(etest::fileExists(at("6.dtn")));
    EXPECT_TRUE(etest::fileExists(at("6.pth")));
  }
}

}  // namespace
