// etrail-map as a program: its files, their escaping and names, and its
// exit statuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Runs the built etrail-map binary through the shell and judges it from outside, by its exit
// status, its standard error and the files it leaves. A test writes its exports with put(), starts
// the program with run(), which works inside the test's own directory, and then looks at err,
// namesIn() and the files' text. Each run() overwrites err, so it must be checked before the next
// one. The later tests feed a large made-up export to the program under memory limits and in two
// processes at once.
const std::string kHead = "etrail-export 1\nnode 2:100/7\nmade 2026-12-22\n";

class MapProgram : public ::testing::Test {
 protected:
  // Gives back the full path, though the tests mostly name the file bare, as run() changes into
  // dir first.
  std::string put(const std::string &name, const std::string &text) {
    etest::writeFile(dir / name, text);
    return dir / name;
  }
  // Runs etrail-map with args in dir; its status, and standard error in err.
  int run(const std::string &args, const std::string &environment = "") {
    // environment stands unquoted just before the binary, so it can be an assignment
    // (PATH=/nonexistent) or a whole command ended by a semicolon (ulimit -v 16384;). args is
    // unquoted too, which lets a test redirect standard input with "- < good.txt".
    std::string line = "cd '" + dir.path() + "' && " + environment + " '" + ETRAIL_MAP_BINARY + "' " + args +
                       " 2>'" + (dir / "err.txt") + "' >/dev/null";
    int raw = std::system(line.c_str());
    err = etest::readFile(dir / "err.txt");
    // system() gives a wait status, not an exit status. A program killed by a signal shows here as
    // -1 or as the shell's 128 plus the signal number, so a crash never passes for a status the
    // tests expect.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  // Lists directories as well as files, and dir itself when sub is empty. It throws if the
  // directory does not exist, which fails the test.
  std::set<std::string> namesIn(const std::string &sub) const {
    std::set<std::string> names;
    for (const fs::directory_entry &e : fs::directory_iterator(dir / sub)) names.insert(e.path().filename().string());
    return names;
  }
  etest::TempDir dir;
  std::string err;
};

// Tags that would leave the directory, name a device, or collide once
// made file names stay in DIR under names of their own, and are escaped
// in every file.
TEST_F(MapProgram, HostileTagsStayInTheDirectoryEscaped) {
  std::string text = kHead;
  // "a/b", "a_b" and "a\b" would become one name if separators were simply replaced by an
  // underscore.
  for (const char *tag : {"../x", "a/b", "a_b", "CON", "Echo", "<script>alert(\"&'\")</script>", ".hidden", "a\\b"})
    text += "area " + std::string(tag) + "\nlink 1/1 1/2 2026-12-22\n";
  put("e1.txt", text + "end\n");
  // ECHO differs from the first export's Echo in case only, so this second export adds a link but
  // no ninth area.
  put("e2.txt", "etrail-export 1\nnode 100/8\nmade 2026-12-22\narea ECHO\nlink 1/3 1/2 2026-12-22\nend\n");
  ASSERT_EQ(run("-o out --no-pictures e1.txt e2.txt"), 0) << err;
  std::set<std::string> names = namesIn("out");
  // Without pictures an area has a .dot, a .json and an .html file: 1 + 8 * 3 = 25 names.
  EXPECT_EQ(names.size(), 1 + 8 * 3u) << "eight areas (Echo and ECHO are one), three files each, and the index";
  std::set<std::string> stems;
  for (const std::string &n : names) {
    EXPECT_TRUE(n == "index.html" || n.compare(0, 5, "area-") == 0) << n;
    // With no capitals allowed, no two names can differ in case alone, which a file system that
    // ignores case would take for one file.
    EXPECT_EQ(n.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789._-"), std::string::npos) << n;
    // Cutting at the last dot folds an area's three files into one stem; eight areas and "index"
    // make nine. Two areas sharing a stem would make fewer.
    stems.insert(n.substr(0, n.rfind('.')));
  }
  EXPECT_EQ(stems.size(), 9u) << "no two areas share a name";
  EXPECT_EQ(namesIn(""), (std::set<std::string>{"e1.txt", "e2.txt", "err.txt", "out"})) << "nothing outside DIR";
  for (const std::string &n : names) {
    const std::string bytes = etest::readFile(dir / ("out/" + n)), extension = n.substr(n.rfind('.'));
    // In DOT the tag stands in a quoted string, where < is no markup.
    if (extension != ".dot") {
      EXPECT_EQ(bytes.find("<script>"), std::string::npos) << n;
    }
    if (n.find("script") == std::string::npos) continue;
    if (extension == ".html") {
      EXPECT_NE(bytes.find("<h1>&lt;script&gt;alert(&quot;&amp;&#39;&quot;)&lt;/script&gt;</h1>"), std::string::npos);
    } else if (extension == ".json") {
      EXPECT_NE(bytes.find("\"area\": \"\\u003cscript\\u003ealert(\\\"\\u0026'\\\")\\u003c/script\\u003e\""),
                std::string::npos);
    } else {
      EXPECT_NE(bytes.find("label=\"<script>alert(\\\"&'\\\")</script>\""), std::string::npos);
    }
  }
  std::string index = etest::readFile(dir / "out/index.html");
  EXPECT_NE(index.find("Content-Security-Policy\" content=\"default-src 'none';"), std::string::npos);
}

// Status 1 is a bad command line, 2 an export not used, 3 lines refused, 4 a directory that cannot
// be made, 5 an area not found. Where two apply the cases fix which wins: 2 over 3, and 5 over 3.
TEST_F(MapProgram, ExitStatuses) {
  const std::string good = put("good.txt", kHead + "area A\nlink 1/1 1/2 2026-12-22\nend\n");
  const std::string cut = put("cut.txt", kHead + "area B\nlink 1/1 1/2 2026-12-22\n");
  const std::string refused = put("refused.txt", kHead + "area C\nlink 1/1 1/2 2026-13-22\nlink 1/3 1/2 2026-12-22\nend\n");
  const struct {
    std::string args;
    int status;
    std::string err;
    std::set<std::string> areas;  // the pages made; empty: no map
  } cases[] = {
      {"good.txt", 0, "", {"area-a.html"}},
      {"good.txt cut.txt", 2, "cut.txt: no end line: the export was cut short: the export is not used\n", {"area-a.html"}},
      {"good.txt refused.txt", 3, "refused.txt:5: not a day YYYY-MM-DD\n", {"area-a.html", "area-c.html"}},
      {"refused.txt cut.txt", 2,
       "refused.txt:5: not a day YYYY-MM-DD\ncut.txt: no end line: the export was cut short: the export is not used\n",
       {"area-c.html"}},
      {"good.txt missing.txt", 2, "missing.txt: cannot be opened (No such file or directory): the export is not used\n",
       {"area-a.html"}},
      {"--area a good.txt refused.txt", 3, "refused.txt:5: not a day YYYY-MM-DD\n", {"area-a.html"}},
      {"--area=TYPO good.txt", 5, "No area TYPO in the exports\n", {}},
      {"--area a --area TYPO good.txt refused.txt", 5,
       "refused.txt:5: not a day YYYY-MM-DD\nNo area TYPO in the exports\n", {"area-a.html"}},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args);
    // Each case has a directory of its own, so a page from an earlier case can not be counted for
    // a later one.
    std::string out = "out" + std::to_string(n++);
    EXPECT_EQ(run("--no-pictures -o " + out + " " + c.args), c.status);
    EXPECT_EQ(err, c.err);
    std::set<std::string> pages;
    for (const std::string &name : namesIn(out))
      if (name != "index.html" && name.substr(name.size() - 5) == ".html") pages.insert(name);
    EXPECT_EQ(pages, c.areas);
  }
  EXPECT_EQ(run("--bogus good.txt"), 1);
  // Only the first line is compared, 23 characters with its line end; more text may follow it.
  EXPECT_EQ(err.substr(0, 23), "Unknown option --bogus\n");
  EXPECT_EQ(run("--days x good.txt"), 1);
  EXPECT_EQ(run(""), 1);
  EXPECT_EQ(err.substr(0, 16), "No export named\n");
  EXPECT_EQ(run("-o no/such/dir good.txt"), 4);
  EXPECT_EQ(err, "Can not make directory no/such/dir: No such file or directory\n");
  EXPECT_EQ(run("-o outs - < good.txt"), 0) << err;
  EXPECT_TRUE(fs::exists(dir / "outs/area-a.html"));
  // An endless input is read only until it is found unusable.
  EXPECT_EQ(run("-o zero good.txt - < /dev/zero"), 2);
  EXPECT_EQ(err, "-: a line longer than 16 MB: the export is not used\n");
  // Named as a file, /dev/zero is refused on opening, while as standard input it was read up to
  // the line limit. The reason in the brackets is left out of the comparison.
  EXPECT_EQ(run("-o zero good.txt /dev/zero"), 2);
  EXPECT_EQ(err.substr(0, 29), "/dev/zero: cannot be opened (") << err;
}

// Counts of one are said in the singular.
TEST_F(MapProgram, CountsOfOneAreSingular) {
  put("e.txt", kHead + "area A\nlink 1/1 1/2 2026-12-22\nend\n");
  ASSERT_EQ(run("--no-pictures --days 1 -o out e.txt"), 0) << err;
  EXPECT_NE(etest::readFile(dir / "out/index.html").find("<p>1 area from the exports of 1 system; feeds are stopped "
                                                         "after 1 day;"),
            std::string::npos);
  EXPECT_NE(etest::readFile(dir / "out/area-a.html").find(" systems, 1 link from 1 export, the newest"),
            std::string::npos);
}

// Without Graphviz every table is there, and the page tells how to get
// the picture.
TEST_F(MapProgram, WithoutDotThePageSaysHowToGetThePicture) {
  put("e.txt", kHead + "area A\nlink 1/1 1/2 2026-12-22\nend\n");
  // The assignment holds for this one command, so the run further down has the usual PATH again.
  ASSERT_EQ(run("-o out e.txt", "PATH=/nonexistent"), 0) << err;
  std::string page = etest::readFile(dir / "out/area-a.html");
  EXPECT_NE(page.find("No picture: Graphviz&#39;s dot program was not found. Install Graphviz (Debian: "
                      "<code>apt-get install graphviz</code>)"),
            std::string::npos);
  EXPECT_NE(page.find("<code>dot -Tsvg area-a.dot -o area-a.svg</code>"), std::string::npos);
  EXPECT_NE(page.find("<table id=\"links\">"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "out/area-a.svg"));
  // The skip comes this late so that the checks above run on every machine, with or without
  // Graphviz.
  if (std::system("command -v dot >/dev/null 2>&1") != 0) GTEST_SKIP() << "Graphviz's dot is not installed";
  ASSERT_EQ(run("-o out e.txt"), 0) << err;
  EXPECT_TRUE(fs::exists(dir / "out/area-a.svg"));
  EXPECT_NE(etest::readFile(dir / "out/area-a.html").find("<svg"), std::string::npos);
}

// An export of many areas, big enough that work overlaps and memory runs
// short under a limit.
std::string manyAreas(int areas, int links) {
  // Nets run from 1 to 50, nodes from 1 to 200 and days from 10 to 22, so no link is later than
  // the made day. For a = 0 and l = 1 the line is "link 2/8 4/12 2026-12-11".
  std::string text = kHead;
  for (int a = 0; a < areas; a++) {
    text += "area AREA." + std::to_string(a) + "\n";
    for (int l = 0; l < links; l++)
      text += "link " + std::to_string(1 + l % 50) + "/" + std::to_string(1 + (l * 7 + a) % 200) + " " +
              std::to_string(1 + (l * 3) % 50) + "/" + std::to_string(1 + (l * 11 + a) % 200) + " 2026-12-" +
              std::to_string(10 + l % 13) + "\n";
  }
  return text + "end\n";
}

// Short of memory anywhere, on any thread, the map ends with status 8 and
// says so: never an abort.
TEST_F(MapProgram, OutOfMemoryAtEveryLimitIsStatusEight) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' shadow memory needs more address space than any limit gives";
#endif
  put("big.txt", manyAreas(40, 2000));
  int done = 0;
  for (int mb : {16, 32, 64, 128, 256, 512, 1024, 2048, 4096}) {
    SCOPED_TRACE(std::to_string(mb) + " MB");
    // ulimit -v counts in units of 1024 bytes, so 16 MB is passed as 16384. It limits the shell
    // that run() starts and the program under it, not the test itself.
    int status = run("--no-pictures -o out" + std::to_string(mb) + " big.txt", "ulimit -v " + std::to_string(mb * 1024) + ";");
    EXPECT_TRUE(status == 0 || status == 8) << status << " " << err;
    if (status == 8) {
      EXPECT_EQ(err, "Not enough memory\n");
    }
    done += status == 0;
  }
  // Without this, a program that gave up at every limit would pass.
  EXPECT_GT(done, 0) << "the largest limit is enough";
}

// Two runs into one directory at once (an hourly cron that overran):
// each file is written whole by one of them, and no temporary file stays.
TEST_F(MapProgram, TwoRunsIntoOneDirectoryAtOnce) {
  put("big.txt", manyAreas(60, 1500));
  const std::string one = "'" + std::string(ETRAIL_MAP_BINARY) + "' --no-pictures -o out big.txt";
  // The first run goes to the background and the second stays in front. b must be saved before
  // wait, which replaces $? with the first run's status; the group succeeds only if both runs did.
  const std::string both = "cd '" + dir.path() + "' && { " + one + " 2>err1.txt & " + one + " 2>err2.txt; b=$?; wait $!; a=$?; " +
                           "test $a = 0 && test $b = 0; }";
  // The later rounds write over the files of the round before, so replacing is tested as well as
  // creating.
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE(round);
    EXPECT_EQ(std::system(both.c_str()), 0) << etest::readFile(dir / "err1.txt") << etest::readFile(dir / "err2.txt");
    std::set<std::string> names = namesIn("out");
    EXPECT_EQ(names.size(), 1 + 60 * 3u);
    for (const std::string &name : names) {
      EXPECT_NE(name[0], '.') << name;
      const std::string text = etest::readFile(dir / ("out/" + name));
      if (name.size() > 5 && name.substr(name.size() - 5) == ".html") {
        // The closing tag with its line end is 8 characters; a page cut short or still being
        // written would lack it.
        EXPECT_EQ(text.substr(text.size() - 8), "</html>\n") << name;
      }
    }
  }
}

}  // namespace
