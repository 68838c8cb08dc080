#include "tree/report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "tests/support/cp437.h"
#include "tests/support/file_systems.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_support.h"
#include "tests/tree/tree_helpers.h"
#include "tree/tree.h"

namespace {

using etest::cp437;
using treetest::chainNet;
using treetest::chainNode;
using treetest::Hop;
using treetest::makeNode;
using treetest::rootAt;
using treetest::TestArea;

const std::string kHeader = "/*{\n  Path for MY.ECHO:\n";

// What was written to one file: the write calls, their bytes and the last
// bytes written.
struct WriteCount {
  static constexpr std::size_t kTail = 128;
  int calls = 0;
  std::uintmax_t bytes = 0;
  std::string tail;
};

// A file that counts the writes made to it and hands them on to another
// file, or drops them when there is none.
class CountingFile : public platform::File {
 public:
  explicit CountingFile(WriteCount &count, std::unique_ptr<platform::File> inner = nullptr)
      : count_(count), inner_(std::move(inner)) {}

  std::size_t read(void *data, std::size_t n) override { return inner_ ? inner_->read(data, n) : 0; }
  bool write(const void *data, std::size_t n) override {
    count_.calls++;
    count_.bytes += n;
    const char *bytes = static_cast<const char *>(data);
    std::size_t kept = n < WriteCount::kTail ? n : WriteCount::kTail;
    count_.tail.append(bytes + n - kept, kept);
    if (count_.tail.size() > WriteCount::kTail) count_.tail.erase(0, count_.tail.size() - WriteCount::kTail);
    return inner_ ? inner_->write(data, n) : true;
  }
  bool seek(long offset, int whence) override { return inner_ ? inner_->seek(offset, whence) : true; }
  bool flush() override { return inner_ ? inner_->flush() : true; }
  bool sync() override { return inner_ ? inner_->sync() : true; }
  bool close() override { return inner_ ? inner_->close() : true; }
  bool failed() const override { return inner_ && inner_->failed(); }

 private:
  WriteCount &count_;
  std::unique_ptr<platform::File> inner_;
};

// The system's files, counting the writes made to each name opened.
class CountingFileSystem : public platform::FileSystem {
 public:
  std::unique_ptr<platform::File> open(const std::string &name, const char *mode) override {
    std::unique_ptr<platform::File> file = real_.open(name, mode);
    if (!file) return nullptr;
    return std::make_unique<CountingFile>(writes_[name], std::move(file));
  }
  std::unique_ptr<platform::File> create(const std::string &name, const char *mode) override {
    std::unique_ptr<platform::File> file = real_.create(name, mode);
    if (!file) return nullptr;
    return std::make_unique<CountingFile>(writes_[name], std::move(file));
  }
  bool replace(const std::string &source, const std::string &target) override { return real_.replace(source, target); }
  bool remove(const std::string &name) override { return real_.remove(name); }
  bool list(const std::string &pattern, std::vector<std::string> &names) override { return real_.list(pattern, names); }
  std::time_t now() override { return real_.now(); }

  int writeCalls(const std::string &name) const {
    auto found = writes_.find(name);
    return found == writes_.end() ? 0 : found->second.calls;
  }

 private:
  platform::FileSystem &real_ = platform::systemFileSystem();
  std::map<std::string, WriteCount> writes_;
};

// Each test writes its reports into a scratch directory, with the fill
// count that the default Shift gives.
class ReportTest : public etest::InScratchDir {
 protected:
  void SetUp() override {
    etest::InScratchDir::SetUp();
    run.settings.shift = 3;
  }

  std::string report(int number) const { return etest::readFile(at(std::to_string(number) + ".pth")); }

  treetest::Drawing run{platform::systemFileSystem()};  // qualified: gtest's Test has a Run() of its own
};

struct WidthCase {
  int fill;
  std::string body;
};

TEST_F(ReportTest, WorkedExampleAtEachWidth) {
  const WidthCase cases[] = {
      {2,
       "└──100/1\n"
       "   ├──100/7\n"
       "   │  └──25/3\n"
       "   ├──100/12\n"
       "   └──25/9\n"
       "      └──25/3\n"},
      {0,
       "└100/1\n"
       " ├100/7\n"
       " │└25/3\n"
       " ├100/12\n"
       " └25/9\n"
       "  └25/3\n"},
      {3,
       "└───100/1\n"
       "    ├───100/7\n"
       "    │   └───25/3\n"
       "    ├───100/12\n"
       "    └───25/9\n"
       "        └───25/3\n"},
  };
  for (const WidthCase &c : cases) {
    SCOPED_TRACE("fill " + std::to_string(c.fill));
    run.settings.shift = c.fill + 1;
    TestArea t(12, "MY.ECHO", treetest::workedExampleHops(), rootAt(100, 1));
    etest::writeFile(at("12.pth"), std::string(2000, 'x'));  // an old report is replaced
    treetest::draw(run, t.area);
    EXPECT_EQ(report(12), etest::textMode(kHeader + cp437(c.body)));
    EXPECT_TRUE(t.area.links.empty());
    EXPECT_FALSE(etest::fileExists(at("12.ptn")));
  }
}

// The worked example under each Charset, with a tag of code page 437
// letters (0x84 a umlaut, 0x94 o umlaut): UTF-8 draws the lines as U+2502,
// U+251C, U+2514 and U+2500 and turns the tag's letters into theirs.
TEST_F(ReportTest, WorkedExampleInEachCharset) {
  const std::string drawn =
      "└──100/1\n"
      "   ├──100/7\n"
      "   │  └──25/3\n"
      "   ├──100/12\n"
      "   └──25/9\n"
      "      └──25/3\n";
  const struct {
    Charset charset;
    std::string bytes;
  } cases[] = {
      {Charset::kCp437, "/*{\n  Path for K\x84SE.M\x94TE:\n" + cp437(drawn)},
      {Charset::kUtf8, "/*{\n  Path for K\xC3\xA4SE.M\xC3\xB6TE:\n" + drawn},
      {Charset::kAscii,
       "/*{\n  Path for K?SE.M?TE:\n"
       "`--100/1\n"
       "   +--100/7\n"
       "   |  `--25/3\n"
       "   +--100/12\n"
       "   `--25/9\n"
       "      `--25/3\n"},
  };
  for (const auto &c : cases) {
    run.settings.charset = c.charset;
    TestArea t(12, "K\x84SE.M\x94TE", treetest::workedExampleHops(), rootAt(100, 1));
    treetest::draw(run, t.area);
    EXPECT_EQ(report(12), etest::textMode(c.bytes)) << static_cast<int>(c.charset);
  }
}

// Levels whose node has siblings below keep their vertical line; a flag set
// by a last child (11/1) must not leak into a later node of the same level (4/1).
TEST_F(ReportTest, IrregularTreeKeepsEachLevelsColumn) {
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
             rootAt(1, 1));
  treetest::draw(run, t.area);
  EXPECT_EQ(report(3), etest::textMode(kHeader + cp437("└──1/1\n"
                                                       "   ├──10/1\n"
                                                       "   │  └──11/1\n"
                                                       "   │     └──12/1\n"
                                                       "   ├──2/1\n"
                                                       "   │  ├──4/1\n"
                                                       "   │  │  └──6/1\n"
                                                       "   │  └──5/1\n"
                                                       "   │     └──7/1\n"
                                                       "   │        └──8/1\n"
                                                       "   └──3/1\n"
                                                       "      └──9/1\n")));
}

TEST_F(ReportTest, SmallTrees) {
  struct Case {
    const char *name;
    std::vector<Hop> hops;
    int rootNet, rootNode;
    std::string body;
  };
  const Case cases[] = {
      {"root without children", {{2, 2, 3, 3}}, 100, 1, "└──100/1\n"},
      {"negative numbers", {{-5, -7, -3, 1}}, -3, 1, "└──-3/1\n   └──-5/-7\n"},
      {"widest numbers of a root", {}, -2147483647 - 1, 2147483647, "└──-2147483648/2147483647\n"},
      {"widest numbers of a link", {{-32768, 32767, 0, 0}}, 0, 0, "└──0/0\n   └──-32768/32767\n"},
      {"loop", {{2, 2, 1, 1}, {1, 1, 2, 2}}, 1, 1, "└──1/1\n   └──2/2\n      └──1/1\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TestArea t(4, "MY.ECHO", c.hops, rootAt(c.rootNet, c.rootNode));
    treetest::draw(run, t.area);
    EXPECT_EQ(report(4), etest::textMode(kHeader + cp437(c.body)));
  }
}

TEST_F(ReportTest, AreasWithoutRootShareTheDefaultRoot) {
  run.settings.defaultRoot.net = 100;
  run.settings.defaultRoot.node = 1;
  TestArea first(1, "FIRST", {{2, 1, 100, 1}, {3, 1, 2, 1}});
  TestArea second(2, "SECOND", {{4, 1, 100, 1}});
  treetest::draw(run, first.area);
  treetest::draw(run, second.area);
  EXPECT_EQ(report(1), etest::textMode("/*{\n  Path for FIRST:\n" + cp437("└──100/1\n"
                                                                          "   └──2/1\n"
                                                                          "      └──3/1\n")));
  EXPECT_EQ(report(2), etest::textMode("/*{\n  Path for SECOND:\n" + cp437("└──100/1\n"
                                                                           "   └──4/1\n")));
}

TEST_F(ReportTest, DefaultRootWithoutAddressIsZero) {
  TestArea t(5, "MY.ECHO", {});
  treetest::draw(run, t.area);
  EXPECT_EQ(report(5), etest::textMode(kHeader + cp437("└──0/0\n")));
}

TEST_F(ReportTest, ReportThatCannotBeOpenedIsSkippedButTheLinksAreUsed) {
  ASSERT_TRUE(std::filesystem::create_directory(at("7.pth")));
  TestArea t(7, "MY.ECHO", treetest::workedExampleHops(), rootAt(100, 1));
  treetest::draw(run, t.area);
  EXPECT_TRUE(t.area.links.empty());
  EXPECT_TRUE(std::filesystem::is_directory(at("7.pth")));
  EXPECT_FALSE(etest::fileExists(at("7.ptn")));
}

// A report that fails on the way keeps the old one and leaves no new file;
// the failure is silent and the tree's links are used up all the same.
TEST_F(ReportTest, FailedReportKeepsTheOldOne) {
  struct Case {
    const char *name;
    etest::FileOp op;
    int nth;
    const char *suffix;
  };
  const Case cases[] = {
      {"new file cannot be opened", etest::FileOp::kOpen, 1, ".ptn"},
      {"the tree's write fails", etest::FileOp::kWrite, 2, ".ptn"},
      {"the new file cannot replace the old", etest::FileOp::kReplace, 1, ".pth"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    etest::FaultFileSystem failing;
    treetest::Drawing faulty{failing};
    faulty.settings.shift = 3;
    failing.fail(c.op, c.nth, c.op == etest::FileOp::kWrite ? ENOSPC : EIO, c.suffix);
    etest::writeFile(at("6.pth"), "old report\n");
    TestArea t(6, "MY.ECHO", treetest::workedExampleHops(), rootAt(100, 1));
    treetest::draw(faulty, t.area);
    EXPECT_EQ(failing.injected(), 1);
    EXPECT_EQ(report(6), "old report\n");
    EXPECT_FALSE(etest::fileExists(at("6.ptn")));
    EXPECT_TRUE(t.area.links.empty());
  }
}

// Every node of a chain is an only child: each line is one blank column per
// level above it, the corner and the fill.
std::string chainLine(int depth, int fill, const std::string &address) {
  std::string line(static_cast<std::size_t>((depth - 1) * (fill + 1)), ' ');
  line += "└";
  for (int i = 0; i < fill; i++) line += "─";
  return cp437(line + address + "\n");
}

// The chain 1/0 fed by 1/1 fed by 1/2 ... fed by 1/links, and its report
// where it is no deeper than the levels drawn.
std::vector<Hop> chainHops(int links) {
  std::vector<Hop> hops;
  for (int k = 0; k < links; k++) hops.push_back({1, k + 1, 1, k});
  return hops;
}
std::string chainReport(int links, int fill) {
  std::string report = kHeader;
  for (int k = 0; k <= links; k++) report += chainLine(k + 1, fill, "1/" + std::to_string(k));
  return report;
}

// A chain down to the hundredth level is drawn whole; below it one line,
// in the branch style of a level deeper, stands for the rest, however long.
TEST_F(ReportTest, ChainIsDrawnDownToTheHundredthLevel) {
  const std::string below(300, ' ');  // the 100 levels above, 3 columns each
  const struct {
    int links;
    std::string tail;  // after the lines down to the hundredth level
  } cases[] = {
      {98, ""},
      {99, ""},
      {100, below + cp437("└──... 1 more system below\n")},
      {101, below + cp437("└──... 2 more systems below\n")},
      {3000, below + cp437("└──... 2901 more systems below\n")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.links);
    TestArea t(8, "MY.ECHO", chainHops(c.links), rootAt(1, 0));
    treetest::draw(run, t.area);
    EXPECT_EQ(report(8), etest::textMode(chainReport(c.links < 99 ? c.links : 99, 2) + c.tail));
    EXPECT_TRUE(t.area.links.empty());  // the tree is built whole all the same
  }
}

// The links of the tree drawn in tests/data/tree/deep-tree.txt: the chain
// 1/1, 1/2 ... 1/105 (1/k at level k) before the leaf 3/2; beside 1/100 the
// leaf 2/100 and 5/100, which 5/101 fed; 4/102 fed 1/101.
std::vector<Hop> deepTreeHops() {
  std::vector<Hop> hops{{3, 2, 1, 1}, {4, 102, 1, 101}, {5, 100, 1, 99}, {2, 100, 1, 99}, {5, 101, 5, 100}};
  for (int k = 1; k < 105; k++) hops.push_back({1, k + 1, 1, k});
  return hops;
}

// The drawing as ASCII writes it.
std::string inAscii(const std::string &drawn) {
  const std::pair<std::string, char> glyphs[] = {{"│", '|'}, {"├", '+'}, {"└", '`'}, {"─", '-'}};
  std::string out = drawn;
  for (const auto &[glyph, ascii] : glyphs)
    for (std::size_t at; (at = out.find(glyph)) != std::string::npos;) out.replace(at, glyph.size(), 1, ascii);
  return out;
}

// Levels down to the hundredth keep their columns; the line that stands
// for a subtree below them shows the vertical line of a node with siblings
// below (1/100) and the blank of a last one (5/100), in every charset; a
// leaf at the hundredth level (2/100) is drawn as any other.
TEST_F(ReportTest, DeepTreeIsSummarisedBelowTheHundredthLevelInEachCharset) {
  const std::string drawn = etest::readFile(ETRAIL_TREE_DATA "/deep-tree.txt");
  ASSERT_NE(drawn.find("... 6 more systems below\n"), std::string::npos);
  run.settings.shift = 1;
  const struct {
    Charset charset;
    std::string body;
  } cases[] = {{Charset::kCp437, cp437(drawn)}, {Charset::kUtf8, drawn}, {Charset::kAscii, inAscii(drawn)}};
  for (const auto &c : cases) {
    SCOPED_TRACE(static_cast<int>(c.charset));
    run.settings.charset = c.charset;
    TestArea t(13, "MY.ECHO", deepTreeHops(), rootAt(1, 1));
    treetest::draw(run, t.area);
    EXPECT_EQ(report(13), etest::textMode(kHeader + c.body));
  }
}

// Each chain node 1/k has the chain's next node and a leaf 2/k+1 below it; the
// leaf sorts last, so every chain node has a sibling and keeps its column
// down to the hundredth level, where 1/99 stands for the 302 systems below.
TEST_F(ReportTest, CombKeepsVerticalLinesDownToTheHundredthLevel) {
  const int kDepth = 250;
  run.settings.shift = 2;
  std::vector<Hop> hops;
  for (int k = 0; k < kDepth; k++) {
    hops.push_back({2, k + 1, 1, k});
    hops.push_back({1, k + 1, 1, k});
  }
  TestArea t(9, "MY.ECHO", hops, rootAt(1, 0));
  treetest::draw(run, t.area);
  const std::string tee = cp437("├─");
  const std::string corner = cp437("└─");
  auto columns = [](int k) {  // of the lines k levels below the root
    std::string c = "  ";
    for (int i = 1; i < k; i++) c += cp437("│ ");
    return c;
  };
  std::string expected = kHeader + corner + "1/0\n";
  for (int k = 1; k <= 99; k++) expected += columns(k) + tee + "1/" + std::to_string(k) + "\n";
  expected += columns(100) + corner + "... 302 more systems below\n";
  for (int k = 99; k >= 1; k--) expected += columns(k) + corner + "2/" + std::to_string(k) + "\n";
  EXPECT_EQ(report(9), etest::textMode(expected));
}

// A chain to the hundredth level with 700 leaves there gives lines of about
// 300 characters, about 240 KB in all: written line by line that would be
// over 800 writes.
TEST_F(ReportTest, LongLinesAreWrittenInFewBlocks) {
  const int kLeaves = 700;
  CountingFileSystem counting;
  treetest::Drawing counted{counting};
  counted.settings.shift = 3;
  TestArea t(11, "MY.ECHO", treetest::broomHops(99, kLeaves), rootAt(1, 0));
  treetest::draw(counted, t.area);
  std::string expected = chainReport(98, 2) + std::string(297, ' ') + cp437("├──1/99\n");
  for (int leaf = 1; leaf <= kLeaves; leaf++)
    expected += std::string(297, ' ') + cp437(leaf < kLeaves ? "├──" : "└──") + "2/" + std::to_string(leaf) + "\n";
  ASSERT_GT(expected.size(), 200000u);
  EXPECT_EQ(report(11), etest::textMode(expected));
  EXPECT_GE(counting.writeCalls("11.ptn"), 1);
  EXPECT_LE(counting.writeCalls("11.ptn"), 8);
}

// drawNode prints a subtree wherever it is; each call starts afresh at the
// root's level, whatever an earlier call drew.
TEST(DrawNode, SubtreeAsLastChildAndAsChildWithSiblings) {
  auto root = makeNode(1, 1);
  TestArea t(1, "A", {{2, 1, 1, 1}, {4, 1, 1, 1}, {3, 1, 2, 1}});
  setNode(*root, t.area);
  const std::string asLast = cp437(
      "└──1/1\n"
      "   ├──2/1\n"
      "   │  └──3/1\n"
      "   └──4/1\n");
  const std::string withSiblings = cp437(
      "├──1/1\n"
      "│  ├──2/1\n"
      "│  │  └──3/1\n"
      "│  └──4/1\n");
  etest::MemoryFile file;
  EXPECT_TRUE(drawNode(file, root.get(), 0, 2));
  EXPECT_TRUE(drawNode(file, root.get(), 1, 2));
  EXPECT_TRUE(drawNode(file, root.get(), 0, 2));
  EXPECT_EQ(file.bytes(), withSiblings + asLast + withSiblings);
}

// A chain of a hundred thousand systems is built and freed on a small
// stack, and drawn in about a hundred lines whatever the fill: one wider
// than 255 is drawn 255 wide.
TEST(DrawNode, ChainOfAHundredThousandSystemsGivesABoundedReport) {
  const int kLinks = 100000;
  std::vector<Hop> hops;
  for (int k = 0; k < kLinks; k++) hops.push_back({chainNet(k + 1), chainNode(k + 1), chainNet(k), chainNode(k)});
  auto root = makeNode(chainNet(0), chainNode(0));
  TestArea t(10, "MY.ECHO", hops);
  ASSERT_TRUE(treetest::runOnSmallStack([&] { setNode(*root, t.area); }));
  EXPECT_TRUE(t.area.links.empty());
  const std::string summary = "... 99901 more systems below\n";
  const struct {
    int given, fill;
    std::uintmax_t atMost;
  } cases[] = {{0, 0, 16000}, {2, 2, 40000}, {2147483646, 255, 2700000}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.given);
    WriteCount count;
    CountingFile sink(count);
    bool written = false;
    ASSERT_TRUE(treetest::runOnSmallStack([&] { written = drawNode(sink, root.get(), 1, c.given); }));
    EXPECT_TRUE(written);
    // Line k (from 0) is k columns of fill + 1 blanks, the corner, the fill
    // and system k; below system 99 the summary, a level deeper.
    std::uintmax_t expectedBytes = 0;
    const std::uintmax_t column = static_cast<std::uintmax_t>(c.fill) + 1;
    for (int k = 0; k < 100; k++) expectedBytes += k * column + column + std::to_string(k).size() + 2 + 1;
    expectedBytes += 100 * column + column + summary.size();
    EXPECT_EQ(count.bytes, expectedBytes);
    EXPECT_LE(count.bytes, c.atMost);
    std::string lastLine =
        std::string(100 * column, ' ') + cp437("└") + std::string(static_cast<std::size_t>(c.fill), '\xC4') + summary;
    EXPECT_EQ(count.tail, lastLine.substr(lastLine.size() - WriteCount::kTail));
  }
  ASSERT_TRUE(treetest::runOnSmallStack([&] { root.reset(); }));
}

}  // namespace
