// Graph and Loops with the real program: the example node's picture and
// loops, /N, and every picture written parsed by Graphviz's dot.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/e2e/node_dir.h"
#include "tests/support/cp437.h"

namespace {

namespace fs = std::filesystem;

// Runs the program on a fresh copy of the example for each test, with a configuration that differs
// only in its last lines. The fixture copies the node, configure() sets the keywords, and the
// tests compare the files left behind with fixed text. checkPictures() then counts the pictures
// and, where dot is installed, has it parse each one.
const fs::path kExample = fs::path(ETRAIL_SOURCE_DIR) / "examples" / "node";

bool haveDot() { return std::system("command -v dot >/dev/null 2>&1") == 0; }

// Every "*.dot" of the node's directory is read by dot without a word;
// returns how many there were.
int checkPictures(const etest::NodeDir &node) {
  int checked = 0;
  for (const auto &entry : fs::directory_iterator(node.path())) {
    if (entry.path().extension() != ".dot") continue;
    // Counted before the check for dot, so the totals the tests expect hold on machines without
    // Graphviz too.
    checked++;
    if (!haveDot()) continue;
    // A name whose only dot comes first has no extension, so this file is not taken for a picture
    // if the iterator meets it.
    std::string err = node / ".dot-err";
    std::string command = "dot -Tcanon '" + entry.path().string() + "' -o /dev/null 2>'" + err + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << entry.path();
    // dot can warn and still exit with 0, so its error output must be empty as well.
    EXPECT_EQ(etest::readFile(err), "") << entry.path();
    fs::remove(err);
  }
  return checked;
}

// The doubled backslashes put the two characters \n into the picture, where dot breaks the label's
// line; only the last \n is a real newline. The text also closes the quote and bracket that the
// expected picture opens before it.
const char kLegend[] =
    "\\nlinks from sender to receiver, days since last seen\\nbold: in the report's tree, dashed: not, blue: seen "
    "today\"];\n";

class ExampleWithKeywords : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(kExample, node.path(), fs::copy_options::recursive);
    if (!haveDot()) std::fprintf(stderr, "dot is missing: the pictures are not parsed\n");
  }
  void configure(const std::string &lines) {
    node.config(
        "Address 100/1\nPktPath in\nLog etrail.log\nArea 1 FIDO.SYSOP 60\nArea 2 NET.CHAT 30 5020/1\n"
        "Area 3 LOCAL.TEST 14\n" +
        lines);
  }
  etest::NodeDir node;
};

TEST_F(ExampleWithKeywords, PictureOfFidoSysop) {
  configure("Graph Yes\n");
  etest::RunResult r = node.run("/D1");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // The seven arrows below, counting each receiver in braces, match the 7 new records the log test
  // expects for this area.
  EXPECT_EQ(node.read("1.dot"), std::string("digraph \"FIDO.SYSOP\" {\n"
                                            "  graph [rankdir=BT, labelloc=t, label=\"FIDO.SYSOP") +
                                    kLegend +
                                    "  node [shape=box];\n"
                                    "  \"100/1\" [shape=doubleoctagon, style=filled, fillcolor=lightgoldenrod];\n"
                                    "  \"25/3\";\n"
                                    "  \"25/30\";\n"
                                    "  \"100/7\";\n"
                                    "  \"100/12\";\n"
                                    "  \"100/99\";\n"
                                    "  edge [style=bold, color=blue, fontcolor=blue, label=\"0d\"];\n"
                                    "  \"25/3\" -> \"100/7\";\n"
                                    "  \"25/30\" -> \"25/3\";\n"
                                    "  \"100/7\" -> {\"100/1\" \"100/12\"};\n"
                                    "  \"100/12\" -> {\"100/1\" \"100/7\"};\n"
                                    "  \"100/99\" -> \"100/7\";\n"
                                    "}\n");
  // The report is the one README shows.
  EXPECT_EQ(node.read("1.pth"), etest::exampleFidoSysopReport());
  // One picture for each of the three areas in configure().
  EXPECT_EQ(checkPictures(node), 3);
  EXPECT_FALSE(node.has("1.dtn"));

  // The same database on the same day gives the same bytes.
  std::string first = node.read("1.dot");
  ASSERT_EQ(node.run("/S").status, 0);
  EXPECT_EQ(node.read("1.dot"), first);
  EXPECT_EQ(checkPictures(node), 3);
}

TEST_F(ExampleWithKeywords, NoPictureWithoutTheKeywordOrWithN) {
  for (const char *lines : {"", "Graph No\n", "Graph Yes\nLoops Yes\n"}) {
    SCOPED_TRACE(lines);
    // The rounds share one directory, so output of an earlier round must not be counted in this
    // one.
    for (const auto &entry : fs::directory_iterator(node.path()))
      if (entry.path().extension() == ".dot" || entry.path().extension() == ".pth") fs::remove(entry.path());
    configure(lines);
    // Only the third case contains "Yes" and runs with /N; the first two run without switches, so
    // there the configuration alone must prevent pictures.
    ASSERT_EQ(node.run(std::string(lines).find("Yes") != std::string::npos ? "/N" : "").status, 0);
    EXPECT_EQ(checkPictures(node), 0);
    EXPECT_FALSE(node.has("1.dtn"));
  }
}

TEST_F(ExampleWithKeywords, LoopsNamedInTheLog) {
  configure("Loops Yes\nGraph Yes\n");
  etest::RunResult r = node.run("/D1");
  ASSERT_EQ(r.status, 0);
  // The loop is the pair of opposite arrows between 100/7 and 100/12 in the picture. The result
  // adds up the areas: 7 + 4 + 4 = 15.
  EXPECT_EQ(etest::maskLogDates(node.read("etrail.log")),
            etest::cp437("\n■ <date>\n") +
                "Scan 10 messages in 5 packets\n"
                "Loop in FIDO.SYSOP: 100/12 100/7 100/12 (1 messages)\n"
                "Deb1: area:                     FIDO.SYSOP       7 -   7 new,   0 deleted\n"
                "Deb1: area:                       NET.CHAT       4 -   4 new,   0 deleted\n"
                "Deb1: area:                     LOCAL.TEST       4 -   4 new,   0 deleted\n"
                "Result: 0 records deleted, 15 new records\n");
  EXPECT_EQ(checkPictures(node), 3);
}

}  // namespace
