// The bundled example node: its packets are what the generator writes, and
// a run over them gives the reports that README shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/e2e/node_dir.h"
#include "tests/support/cp437.h"

namespace {

namespace fs = std::filesystem;

// Guards the stored example from two sides. One test runs the generator into a temporary directory
// and compares its files byte for byte with the stored ones. The other copies the node to a
// directory of its own before running it, so the run works on the copy and not on the source tree.
const fs::path kExample = fs::path(ETRAIL_SOURCE_DIR) / "examples" / "node";

TEST(Example, PacketsAreThoseTheGeneratorWrites) {
  etest::TempDir out;
  ASSERT_EQ(std::system(("'" + std::string(ETRAIL_MAKE_PACKETS) + "' '" + out.path() + "'").c_str()), 0);
  int compared = 0;
  for (const auto &entry : fs::directory_iterator(kExample / "in")) {
    std::string name = entry.path().filename().string();
    EXPECT_EQ(etest::readFile(out / name), etest::readFile(entry.path().string())) << name;
    compared++;
  }
  // The loop also passes when the directory is empty, so this count makes a lost or added packet
  // fail the test.
  EXPECT_EQ(compared, 5);
}

TEST(Example, RunDrawsTheReportsOfTheReadme) {
  etest::NodeDir node;
  fs::copy(kExample, node.path(), fs::copy_options::recursive);
  etest::RunResult r = node.run("/D1");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(node.read("1.pth"), etest::exampleFidoSysopReport());
  EXPECT_EQ(node.read("2.pth"), etest::cp437("/*{\n"
                                             "  Path for NET.CHAT:\n"
                                             "└──5020/1\n"
                                             "   └──5020/1016\n"
                                             "      └──5020/1017\n"
                                             "         └──5020/1018\n"));
  EXPECT_TRUE(node.has("in/00000001.pkt"));
}

}  // namespace
