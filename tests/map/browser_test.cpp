// The pages in a real browser: Debian's chromium, headless. The index
// lists every area; an area page's picture has one edge per merged link
// and its table names the systems each node depends on. The screenshot
// of the area page is kept beside the test program (area-echo.one.png).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "tests/support/test_support.h"

namespace {

bool have(const char *program) { return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0; }

std::string output(const std::string &command) {
  std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  char block[65536];
  for (std::size_t got; pipe && (got = std::fread(block, 1, sizeof block, pipe.get())) > 0;) out.append(block, got);
  return out;
}

std::size_t count(const std::string &text, const std::string &what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

class Browser : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have("chromium")) GTEST_SKIP() << "chromium is not installed (Debian package chromium)";
    if (!have("dot")) GTEST_SKIP() << "Graphviz's dot is not installed (Debian package graphviz): no pictures";
    const std::string data = std::string(ETRAIL_SOURCE_DIR) + "/tests/data/map/";
    ASSERT_EQ(std::system(("'" + std::string(ETRAIL_MAP_BINARY) + "' -o '" + (dir / "map") + "' " + data +
                           "node-100-7.txt " + data + "node-100-21.txt " + data + "node-25-3.txt")
                              .c_str()),
              0);
  }

  // Chromium's flags: no network of its own, a fresh profile; its sandbox
  // cannot run as root.
  std::string chromium(const std::string &what, const std::string &page) {
    std::string profile = dir / ("profile" + std::to_string(profiles_++));
    return "timeout 120 chromium --headless --disable-gpu --disable-quic --no-first-run "
           "--disable-background-networking --disable-component-update --disable-sync --user-data-dir='" +
           profile + "'" + (::geteuid() == 0 ? " --no-sandbox" : "") + " " + what + " 'file://" + (dir / "map/") +
           page + "' 2>/dev/null";
  }

  etest::TempDir dir;
  int profiles_ = 0;
};

TEST_F(Browser, IndexListsEveryArea) {
  std::string dom = output(chromium("--dump-dom", "index.html"));
  ASSERT_NE(dom.find("<table id=\"areas\">"), std::string::npos) << dom;
  EXPECT_EQ(count(dom, "<tr class=\"area\">"), 3u);
  for (const char *link : {"<a href=\"area-echo.one.html\">ECHO.ONE</a>", "<a href=\"area-echo.two.html\">ECHO.TWO</a>",
                           "<a href=\"area-local.25.html\">LOCAL.25</a>"})
    EXPECT_NE(dom.find(link), std::string::npos) << link;
}

TEST_F(Browser, AreaPictureHasOneEdgePerLinkAndNamesTheDependencies) {
  std::string dom = output(chromium("--dump-dom", "area-echo.one.html"));
  ASSERT_NE(dom.find("<svg"), std::string::npos) << dom;
  // 11 merged links of the three exports: 4 shared, 2 stopped.
  EXPECT_EQ(count(dom, "class=\"edge link\""), 11u);
  EXPECT_EQ(count(dom, "class=\"node\""), 7u);
  // Over the live feeds: 100/13's feeds stopped, so it is no one's mail.
  for (const char *row : {"<td>2:100/21</td><td>2:100/20</td><td>4</td><td>2:25/3 2:100/1 2:100/7 2:100/12</td>",
                          "<td>2:100/21</td><td>2:100/7</td><td>3</td>", "<td>2:25/3</td><td>2:100/1</td><td>4</td>",
                          "<td>2:100/7</td><td>2:100/20</td><td>1</td><td>2:100/21</td>"})
    EXPECT_NE(dom.find(row), std::string::npos) << row;
  const std::string shot = std::string(ETRAIL_SCREENSHOT_DIR) + "/area-echo.one.png";
  std::remove(shot.c_str());
  output(chromium("--window-size=1100,1400 --screenshot='" + shot + "'", "area-echo.one.html"));
  std::string png = etest::fileExists(shot) ? etest::readFile(shot) : "";
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_GT(png.size(), 20000u) << "a picture, not a blank page";
}

}  // namespace
