// End-to-end runs of the built program at the limits of path names: a
// caller's working directory deeper than 259 characters or than the
// system's paths, program paths whose names reach the limit, and a name
// after -c longer than any path. A name is never cut: the run uses its
// own directory or stops with status 1 before it touches anything.
#include <gtest/gtest.h>
#include <limits.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/crash/child_process.h"
#include "tests/support/packet_writer.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// The longest path name the system takes, in characters.
#ifdef ETRAIL_DOS_LIMITS
constexpr std::size_t kLongest = 143;
#else
constexpr std::size_t kLongest = PATH_MAX - 1;
#endif

const std::string kBanner = "etrail - Echotrail v1.06\n";
const std::string kConfig = "Address 100/1\nPktPath in\nKillPkt Yes\nLog etrail.log\nArea 1 MY.ECHO 30\n";

// Removes the directory name below the current one and everything in it
// by relative steps, as a tree deeper than the system's paths needs.
void removeTree(const std::string &name) {
  fs::current_path(name);
  for (const fs::directory_entry &entry : fs::directory_iterator("."))
    if (entry.symlink_status().type() == fs::file_type::directory)
      removeTree(entry.path().filename().string());
    else
      fs::remove(entry.path());
  fs::current_path("..");
  fs::remove(name);
}

// Each test runs in a scratch directory; a node is a directory holding a
// copy of the program, its configuration unless told otherwise, and a
// packet in "in".
class PathLimits : public etest::InScratchDir {
 protected:
  // A node directory of exactly length characters.
  std::string makeNode(std::size_t length, bool withConfig) {
    std::string node = at("node");
    fs::create_directory(node);
    fs::current_path(node);
    etest::descendTo(node, length);
    fs::current_path(root());
    fs::copy_file(ETRAIL_BINARY, node + "/etrail");
    fs::permissions(node + "/etrail", fs::perms::owner_all);
    if (withConfig) etest::writeFile(node + "/etrail.CFG", kConfig);
    fs::create_directory(node + "/in");
    etest::PacketWriter packet;
    packet.addEcho("MY.ECHO", {"100/2 100/1"});
    etest::writeFile(node + "/in/a.pkt", packet.bytes());
    return node;
  }

  // The files below dir by their names below it, and their bytes.
  static std::map<std::string, std::string> filesBelow(const std::string &dir) {
    std::map<std::string, std::string> found;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(dir))
      if (entry.is_regular_file())
        found[entry.path().lexically_relative(dir).generic_string()] = etest::readFile(entry.path().string());
    return found;
  }

  // Runs the node's program from workDir (the current directory for ".").
  etest::ChildResult run(const std::string &node, const std::string &workDir, std::vector<std::string> args = {}) {
    etest::ChildOptions options;
    options.program = node + "/etrail";
    options.args = std::move(args);
    options.workDir = workDir;
    return etest::runChild(options, root());
  }

  // A completed run: the databases, the report and the log in the node,
  // the packet read and deleted.
  static void expectRan(const etest::ChildResult &r, const std::string &node) {
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, kBanner +
                         "Read config file... OK\nReading database .OK\nScan .pkt-files .OK\n"
                         "Handling database .OK\n");
    std::map<std::string, std::string> files = filesBelow(node);
    EXPECT_EQ(files["1.lkd"], etest::linkBytes(100, 1, 100, 2, etest::todayDayNumber()));
    EXPECT_EQ(files.count("1.pth"), 1u);
    EXPECT_EQ(files.count("etrail.log"), 1u);
    EXPECT_EQ(files.count("in/a.pkt"), 0u);
  }

  // A completed run where the path fits, else a run stopped with status 1
  // and refusal on standard error, the node as it was before.
  static void expectRanOrRefused(const etest::ChildResult &r, const std::string &node, bool fits,
                                 const std::string &refusal, const std::map<std::string, std::string> &before) {
    if (fits) {
      expectRan(r, node);
      return;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kBanner);
    EXPECT_EQ(r.err, refusal);
    EXPECT_EQ(filesBelow(node), before);
  }
};

// The case as it was found: a caller's directory deeper than 259
// characters and than half the system's limit, one at the limit, and one
// deeper than the system's paths, which the run cannot record to go back
// to and so does not leave: it stops, touching nothing.
TEST_F(PathLimits, CallersWorkingDirectory) {
  for (std::size_t depth : {(kLongest + 1) / 2 + 300, kLongest, kLongest + 1}) {
    SCOPED_TRACE(depth);
    std::string node = makeNode(root().size() + 20, true);
    std::map<std::string, std::string> before = filesBelow(node);
    std::string caller = at("caller");
    fs::create_directory(caller);
    fs::current_path(caller);
    etest::descendTo(caller, depth);
    etest::ChildResult r = run(node, ".");
    EXPECT_TRUE(fs::is_empty(".")) << "the run wrote into the caller's directory";
    fs::current_path(root());
    expectRanOrRefused(r, node, depth <= kLongest, "Can not change to directory " + node + "/\n", before);
    fs::remove_all(at("node"));
    removeTree("caller");
  }
}

// Programs whose configuration name is longer than 259 characters, has
// a directory longer than 255, or reaches the system's limit, find the
// configuration beside them, never their own file in its place; a name
// beyond the limit, the program's or one after -c, stops the run.
TEST_F(PathLimits, ConfigurationNames) {
  const std::size_t programDir = root().size() + 20;
  std::string overlong = root();
  while (overlong.size() < kLongest) overlong += "/" + std::string(100, 'c');
  overlong += "/etrail.cfg";
  const struct {
    const char *what;
    std::size_t programLength;  // "<node>/etrail"
    std::vector<std::string> args;
    std::string configName;  // empty: the program's path and ".CFG"
  } cases[] = {
      {"a program path of 259 characters", 259, {}, ""},
      {"a program directory of 300 characters", 300 + 7, {}, ""},
      {"a configuration name at the limit", kLongest - 4, {}, ""},
      {"a configuration name beyond the limit", kLongest - 3, {}, ""},
      {"-c and a name beyond the limit", programDir + 7, {"-c", overlong}, overlong},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::string configName = c.configName;
    bool fits = (configName.empty() ? c.programLength + 4 : configName.size()) <= kLongest;
    std::string node = makeNode(c.programLength - 7, c.programLength + 4 <= kLongest);
    if (configName.empty()) configName = node + "/etrail.CFG";
    std::map<std::string, std::string> before = filesBelow(node);
    std::string caller = at("caller");
    fs::create_directory(caller);
    etest::ChildResult r = run(node, caller, c.args);
    EXPECT_TRUE(fs::is_empty(caller)) << "the run wrote into the caller's directory";
    expectRanOrRefused(r, node, fits, "Path too long: " + configName + "\n", before);
    fs::remove_all(at("node"));
    removeTree("caller");
  }
}

}  // namespace
