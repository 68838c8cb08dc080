// etrail-map in-process on the tests' file system and a fake dot: how it
// reads, draws and writes its files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "map/map_program.h"
#include "tests/support/file_systems.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// 3 January 2027, 06:30:00 UTC.
constexpr std::time_t kNow = 1798957800;

const std::string kHead = "etrail-export 2\nnode 2:100/7\nmade 2026-12-22 12:00:00 +0000\n";

// Graphviz's dot as the map runs it: what it was given, and a picture or
// an ending of the test's choice.
class FakeDot : public platform::ProgramRunner {
 public:
  Result run(const std::vector<std::string> &args, const std::string &input, std::size_t outputLimit,
             double seconds) override {
    std::lock_guard<std::mutex> hold(lock_);
    calls.push_back(args);
    inputs.push_back(input);
    limits.push_back(outputLimit);
    times.push_back(seconds);
    Result r;
    r.ending = ending;
    r.why = "exit status 1";
    if (ending == Ending::kDone) r.output = "<?xml version=\"1.0\"?>\n<svg id=\"fake\">" + std::to_string(input.size()) + "</svg>\n";
    return r;
  }
  Ending ending = Ending::kDone;
  std::vector<std::vector<std::string>> calls;
  std::vector<std::string> inputs;
  std::vector<std::size_t> limits;
  std::vector<double> times;

 private:
  std::mutex lock_;
};

class MapFiles : public etest::InScratchDir {
 protected:
  void SetUp() override {
    etest::InScratchDir::SetUp();
    files.pinClock(kNow);
  }
  int run(std::vector<std::string> args) {
    args.insert(args.begin(), "etrail-map");
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(&a[0]);
    ::testing::internal::CaptureStderr();
    int status = runMap(static_cast<int>(argv.size()), argv.data(), files, dot);
    err = ::testing::internal::GetCapturedStderr();
    return status;
  }
  std::set<std::string> namesIn(const std::string &dir) const {
    std::set<std::string> names;
    for (const fs::directory_entry &e : fs::directory_iterator(at(dir))) names.insert(e.path().filename().string());
    return names;
  }
  std::string read(const std::string &name) const { return etest::readFile(at(name)); }

  etest::FaultFileSystem files;
  FakeDot dot;
  std::string err;
};

// dot takes the DOT text on its standard input and gives the SVG on its
// standard output: it is handed no file name, so no name in the map's
// directory can be planted for it.
TEST_F(MapFiles, DotTakesAndGivesTextThroughPipes) {
  etest::writeFile(at("e.txt"), kHead + "area A\nlink 1/1 1/2 2026-12-22\nend\n");
  ASSERT_EQ(run({"-o", "out", "e.txt"}), 0) << err;
  ASSERT_EQ(dot.calls.size(), 1u);
  EXPECT_EQ(dot.calls[0], (std::vector<std::string>{"dot", "-Tsvg"}));
  EXPECT_EQ(dot.inputs[0], read("out/area-a.dot"));
  EXPECT_EQ(dot.times[0], 60.0);
  const std::string svg = "<?xml version=\"1.0\"?>\n<svg id=\"fake\">" + std::to_string(dot.inputs[0].size()) + "</svg>\n";
  EXPECT_EQ(read("out/area-a.svg"), svg);
  EXPECT_NE(read("out/area-a.html").find("<div class=\"picture\">\n<svg id=\"fake\">"), std::string::npos);
  EXPECT_NE(read("out/area-a.json").find("\"picture\": true"), std::string::npos);
  EXPECT_NE(read("out/area-a.json").find("\"made\": \"2027-01-03 06:30:00 UTC\""), std::string::npos);
  EXPECT_EQ(namesIn("out"),
            (std::set<std::string>{"area-a.dot", "area-a.svg", "area-a.json", "area-a.html", "index.html"}))
      << "no temporary file left";
}

// Why an area has no picture, and the advice to install Graphviz only
// where it is missing.
TEST_F(MapFiles, ThePageSaysWhyThereIsNoPicture) {
  using Ending = platform::ProgramRunner::Ending;
  etest::writeFile(at("e.txt"), kHead + "area A\nlink 1/1 1/2 2026-12-22\nend\n");
  const struct {
    const char *name;
    Ending ending;
    std::vector<std::string> args;
    std::string note;
    bool install;
  } cases[] = {
      {"dot missing", Ending::kNotFound, {}, "No picture: Graphviz&#39;s dot program was not found.", true},
      {"dot failed", Ending::kFailed, {}, "No picture: dot failed on the area&#39;s DOT text (exit status 1).", false},
      {"dot too slow", Ending::kTimedOut, {}, "No picture: dot took longer than 60 seconds.", false},
      {"dot's picture too large", Ending::kTooMuch, {}, "No picture: dot&#39;s picture was larger than 64 MB.", false},
      {"--no-pictures", Ending::kDone, {"--no-pictures"}, "No picture: etrail-map was run with --no-pictures.", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    dot.ending = c.ending;
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", "out", "e.txt"});
    ASSERT_EQ(run(args), 0) << err;
    const std::string page = read("out/area-a.html");
    EXPECT_NE(page.find(c.note), std::string::npos) << page;
    EXPECT_EQ(page.find("Install Graphviz") != std::string::npos, c.install);
    EXPECT_NE(page.find("<code>dot -Tsvg area-a.dot -o area-a.svg</code>"), std::string::npos);
    EXPECT_FALSE(fs::exists(at("out/area-a.svg"))) << "the old picture goes with the area's picture";
  }
}

// After a failed write the index links only to the pages that were
// written, and says why the others are missing; the area's old files stay.
TEST_F(MapFiles, AFailedWriteIsNamedWithItsReasonAndNotLinked) {
  etest::writeFile(at("e.txt"), kHead + "area A\nlink 1/1 1/2 2026-12-22\narea B\nlink 1/1 1/3 2026-12-22\nend\n");
  ASSERT_EQ(run({"--no-pictures", "-o", "out", "e.txt"}), 0) << err;
  const std::string oldPage = read("out/area-b.html");
  files.fail(etest::FileOp::kReplace, 1, EIO, "area-b.json");
  EXPECT_EQ(run({"--no-pictures", "-o", "out", "e.txt"}), 4);
  EXPECT_EQ(err, "Can not write the files of area B in out: Input/output error\n");
  const std::string index = read("out/index.html");
  EXPECT_NE(index.find("<a href=\"area-a.html\">A</a>"), std::string::npos);
  EXPECT_EQ(index.find("area-b.html"), std::string::npos);
  EXPECT_NE(index.find("B (its page could not be written)"), std::string::npos);
  EXPECT_EQ(read("out/area-b.html"), oldPage);
  for (const std::string &name : namesIn("out")) EXPECT_EQ(name.find(".new"), std::string::npos) << name;
}

// Pages of areas no longer in the map go; a map of chosen areas knows of
// no other area, and removes nothing.
TEST_F(MapFiles, PagesOfAreasGoneAreRemoved) {
  etest::writeFile(at("two.txt"), kHead + "area A\nlink 1/1 1/2 2026-12-22\narea B\nlink 1/1 1/3 2026-12-22\nend\n");
  etest::writeFile(at("one.txt"), kHead + "area A\nlink 1/1 1/2 2026-12-22\nend\n");
  ASSERT_EQ(run({"-o", "out", "two.txt"}), 0) << err;
  etest::writeFile(at("out/notes.txt"), "the sysop's");
  ASSERT_EQ(run({"-o", "out", "--area", "A", "one.txt"}), 0) << err;
  EXPECT_TRUE(fs::exists(at("out/area-b.html")));
  ASSERT_EQ(run({"-o", "out", "one.txt"}), 0) << err;
  EXPECT_EQ(namesIn("out"), (std::set<std::string>{"area-a.dot", "area-a.svg", "area-a.json", "area-a.html",
                                                    "index.html", "notes.txt"}));
}

// Only ordinary files are read: a FIFO would block for ever.
TEST_F(MapFiles, AnInputThatIsNoOrdinaryFileIsRefusedAtOnce) {
  etest::writeFile(at("e.txt"), kHead + "area A\nlink 1/1 1/2 2026-12-22\nend\n");
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
  fs::create_directory(at("dir"));
  EXPECT_EQ(run({"--no-pictures", "-o", "out", "e.txt", "fifo", "dir"}), 2);
  EXPECT_NE(err.find("fifo: cannot be opened ("), std::string::npos) << err;
  EXPECT_NE(err.find("dir: cannot be opened ("), std::string::npos) << err;
  EXPECT_TRUE(fs::exists(at("out/area-a.html")));
}

TEST_F(MapFiles, TheOutputDirectoryMustBeOne) {
  etest::writeFile(at("e.txt"), kHead + "area A\nlink 1/1 1/2 2026-12-22\nend\n");
  etest::writeFile(at("plain"), "x");
  EXPECT_EQ(run({"-o", "plain", "e.txt"}), 4);
  EXPECT_EQ(err, "Can not make directory plain: Not a directory\n");
  EXPECT_EQ(run({"-o", "no/such", "e.txt"}), 4);
  EXPECT_EQ(err, "Can not make directory no/such: No such file or directory\n");
}

// Run as root, another user's link in a directory others can write is
// not followed, as etrail follows none: not as DIR, not as a file in it.
TEST_F(MapFiles, RootFollowsNoOtherUsersLink) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  etest::writeFile(at("e.txt"), kHead + "area A\nlink 1/1 1/2 2026-12-22\nend\n");
  fs::create_directories(at("target"));
  fs::create_directories(at("shared"));
  fs::permissions(at("shared"), fs::perms::all);
  fs::create_directory_symlink(at("target"), at("shared/out"));
  ASSERT_EQ(lchown(at("shared/out").c_str(), 4242, 4242), 0);
  EXPECT_EQ(run({"--no-pictures", "-o", "shared/out", "e.txt"}), 4);
  EXPECT_EQ(err, "Not following link shared/out: another user's link in a directory others can write\n");
  EXPECT_TRUE(fs::is_empty(at("target")));
  etest::writeFile(at("victim"), "precious");
  fs::create_symlink(at("victim"), at("shared/area-a.html"));
  ASSERT_EQ(lchown(at("shared/area-a.html").c_str(), 4242, 4242), 0);
  EXPECT_EQ(run({"--no-pictures", "-o", "shared", "e.txt"}), 4);
  EXPECT_EQ(err, "Not following link shared/area-a.html: another user's link in a directory others can write\n"
                 "Can not write the files of area A in shared: Too many levels of symbolic links\n");
  EXPECT_EQ(read("victim"), "precious");
}

}  // namespace
