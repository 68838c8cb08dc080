// The whole program in-process: runEtrail on a node directory of the
// test's own, its program path in that directory, its files and clock
// through a FaultFileSystem, so that the run is reproducible and a full
// disk can be had on any machine.
#include "driver/driver.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "linkdb/scanner.h"
#include "platform/platform.h"
#include "tests/driver/captured_run.h"
#include "tests/support/cp437.h"
#include "tests/support/file_systems.h"
#include "tests/support/packet_writer.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// 22 December 2026, 12:00:00 UTC; 1 January 2000 is day 2451544.
constexpr std::time_t kNow = 1797940800;
constexpr unsigned kToday = 2451544 + (kNow - 946684800) / 86400;
const char kStamp[] = "22 Dec 26  12:00:00";

using etest::Outcome;

// Runs from the scratch directory with a node directory of its own in it,
// local time being UTC.
class DriverTest : public etest::InScratchDir {
 protected:
  void SetUp() override {
    etest::InScratchDir::SetUp();
    etest::useUtcLocalTime();
    etest::setEnvironment("ETRAIL_CONFIG", nullptr);
    freshFiles();
  }

  // The system's files with the clock pinned and no fault yet.
  void freshFiles() {
    files.reset(new etest::FaultFileSystem);
    files->pinClock(kNow);
  }

  // A fresh, empty node directory; the next run's program lies in it.
  void freshNode(const std::string &name) {
    node = at(name);
    fs::create_directories(node);
  }
  std::string inNode(const std::string &name) const { return node + platform::kDirSeparator + name; }
  void put(const std::string &name, const std::string &bytes) { etest::writeFile(inNode(name), bytes); }
  void configure(const std::string &text) { put("etrail.CFG", text); }

  std::map<std::string, std::string> nodeFiles() const { return etest::nodeFiles(node); }

  Outcome run(std::vector<std::string> args = {}, unsigned threads = kThreadsAsCoresAllow) {
    Methods methods = productMethods();
    methods.threads = threads;
    Outcome result = etest::capturedRun(inNode("etrail.exe"), std::move(args), *files, methods);
    EXPECT_EQ(etest::currentDirectory(), root()) << "the caller's directory is current again";
    return result;
  }

  std::unique_ptr<etest::FaultFileSystem> files;
  std::string node;
};

const char kBanner[] = "etrail.exe - Echotrail v1.06\n";

// What a copy without a configuration beside it says it looked for
// besides that: the installed configuration, where there is one.
std::string lookedForBesides() {
#ifdef _WIN32
  return " (ETRAIL_CONFIG is not set)";
#else
  char full[4096];
  EXPECT_TRUE(platform::fullPath(ETRAIL_SYSCONFDIR "/etrail/etrail.cfg", full, sizeof full));
  return std::string(", nor ") + full + " (ETRAIL_CONFIG is not set)";
#endif
}

TEST_F(DriverTest, MissingConfigurationTouchesNothing) {
  freshNode("node");
  put("etrail.cfg.bak", "Area 1 A 1\n");
  Outcome r = run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner);
  EXPECT_EQ(r.err, "Can not open file " + inNode("etrail.CFG") + lookedForBesides() +
                       "; name the configuration with -c FILE\n");
  EXPECT_EQ(nodeFiles(), (std::map<std::string, std::string>{{"etrail.cfg.bak", "Area 1 A 1\n"}}));
  EXPECT_FALSE(fs::exists(inNode("etrail.bsy"))) << "nothing is made before the configuration is found";
}

// Runs that stop before the scan; the files beside the configuration and
// the log afterwards.
TEST_F(DriverTest, EarlyStops) {
  const std::string read = "Read config file... OK\n";
  const struct {
    const char *name;
    const char *configName;
    const char *config;
    const char *failOpens;  // name whose opens all fail, or ""
    int status;
    std::string out, err;
    std::map<std::string, std::string> files;
    const char *logEntries;  // after the start line; null: no log
  } cases[] = {
      {"no areas", "etrail.CFG", "; nothing\nLog etrail.log\n", "", 2, read, "No areas defined\n", {}, ""},
      {"name in another case", "ETRAIL.cfg", "; nothing\n", "", 2, read, "No areas defined\n", {}, nullptr},
      {"duplicate number",
       "etrail.CFG",
       "Log etrail.log\nArea 9 A 1\nArea 8 C 1\nArea 9 B 1\n",
       "",
       3,
       read,
       "Duplicate 9 area\n",
       {},
       "Duplicate 9 area\n"},
      {"database that cannot be created",
       "etrail.CFG",
       "Log etrail.log\nArea 1 A 1\nArea 2 B 1\nArea 3 C 1\n",
       "2.lkd",
       4,
       read + "Reading database ..",
       "Can not open file 2.lkd\n",
       {{"1.lkd", ""}},
       "Can not open file 2.lkd\n"},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    freshNode("node" + std::to_string(n++));
    put(c.configName, c.config);
    freshFiles();
    if (*c.failOpens) files->fail(etest::FileOp::kOpen, 1, EACCES, c.failOpens, 0);
    Outcome r = run();
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, kBanner + c.out);
    EXPECT_EQ(r.err, c.err);
    std::map<std::string, std::string> after = nodeFiles();
    EXPECT_EQ(after[c.configName], c.config);
    std::string log = after["etrail.log"];
    after.erase(c.configName);
    after.erase("etrail.log");
    EXPECT_EQ(after, c.files);
    std::string expectedLog;
    if (c.logEntries) expectedLog = etest::textMode(etest::cp437("\n■ ") + kStamp + "\n" + c.logEntries);
    EXPECT_EQ(log, expectedLog);
  }
}

// The switches are seen through what the run does: the "DebN: " entries
// of the log up to the debug level, the scan's summary and its deleted
// packet, and the report.
TEST_F(DriverTest, SwitchesShowInTheRunsEffects) {
  const struct {
    std::vector<std::string> args;
    int debug;
    bool draw, scan;
  } cases[] = {
      {{}, 0, true, true},
      {{"/d3"}, 3, true, true},
      {{"-D3"}, 3, true, true},
      {{"/D"}, 0, true, true},
      {{"/Dx"}, 0, true, true},
      {{"/D-2"}, 0, true, true},
      {{"/D 4"}, 4, true, true},
      {{"/D2", "/D7"}, 7, true, true},
      {{"/D7", "/D1"}, 1, true, true},
      {{"/nodraw", "-s"}, 0, false, false},
      {{"-N"}, 0, false, true},
      {{"/S", "/d5"}, 5, true, false},
      {{"N", "", "/x", "-", "s"}, 0, true, true},
      {{"--debug=3"}, 3, true, true},
      {{"--no-reports"}, 0, false, true},
      {{"--no-scan", "--debug=5"}, 5, true, false},
      {{"--", "--no-reports", "--quiet"}, 0, false, true},
  };
  etest::PacketWriter packet;
  packet.addEcho("MY.ECHO", {"100/2 100/1"});
  int n = 0;
  for (const auto &c : cases) {
    std::string args;
    for (const std::string &a : c.args) args += "[" + a + "]";
    SCOPED_TRACE(args);
    freshNode("node" + std::to_string(n++));
    configure("Log etrail.log\nPktPath in\nKillPkt Yes\nAddress 100/1\nArea 1 MY.ECHO 30\n");
    fs::create_directory(inNode("in"));
    put("in/mail.pkt", packet.bytes());
    Outcome r = run(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::map<std::string, std::string> after = nodeFiles();
    const std::string &log = after["etrail.log"];
    for (int level : {1, 2, 3, 5, 7})
      EXPECT_EQ(log.find("Deb" + std::to_string(level) + ": ") != std::string::npos, level <= c.debug) << level;
    if (c.debug >= 2) {
      EXPECT_NE(log.find(etest::textMode("Deb2: 1 areas defined\n")), std::string::npos);
    }
    EXPECT_EQ(log.find("\nScan ") != std::string::npos, c.scan);
    EXPECT_EQ(after.count("in/mail.pkt"), c.scan ? 0u : 1u);
    EXPECT_EQ(after["1.lkd"], c.scan ? etest::linkBytes(100, 1, 100, 2, kToday) : "");
    EXPECT_EQ(after.count("1.pth"), c.draw ? 1u : 0u);
    EXPECT_NE(
        log.find(etest::textMode("Result: 0 records deleted, " + std::to_string(c.scan ? 1 : 0) + " new records\n")),
        std::string::npos);
  }
}

// A small node: three areas, one packet, an older database and an older
// report. Run whole, then with a file operation that fails: the area it
// hits keeps its old file, every other file is written as in the run
// without a fault.
TEST_F(DriverTest, WholeNodeAndTheFailuresOfItsFiles) {
  const unsigned t = kToday;
  const std::string oldDatabase = etest::linkBytes(100, 1, 5020, 1, t - 10) +  // refreshed
                                  etest::linkBytes(100, 1, 5020, 2, t - 30) +  // too old
                                  etest::linkBytes(5020, 1, 5020, 3, t - 29);
  const std::string oldReport = "old report\n";
  etest::PacketWriter packet;
  packet.addEcho("MY.ECHO", {"25/3 100/7 1"});
  packet.addEcho("NET.CHAT", {"5020/1 100/1"});
  packet.addEcho("MY.ECHO", {"25/3 25/9", "100/1"});
  packet.addEcho("UNKNOWN.ECHO", {"1/1 1/2"});
  packet.addEcho("fido.sysop", {"463/7 5020/1"});
  packet.addEcho("NET.CHAT", {"5020/4 5020/1 100/1"});
  packet.addEcho("MY.ECHO", {"100/12 1"});
  const std::string config =
      "Address 100/1\nPktPath in\nKillPkt Yes\nLog etrail.log\n"
      "Area 1 MY.ECHO 60\nArea 2 NET.CHAT 30\nArea 3 FIDO.SYSOP 30 5020/1\n";

  const std::map<std::string, std::string> written = {
      {"1.lkd", etest::linkBytes(100, 7, 25, 3, t) + etest::linkBytes(100, 1, 100, 7, t) +
                    etest::linkBytes(25, 9, 25, 3, t) + etest::linkBytes(100, 1, 25, 9, t) +
                    etest::linkBytes(100, 1, 100, 12, t)},
      {"1.pth", etest::textMode(etest::cp437("/*{\n  Path for MY.ECHO:\n"
                                             "└──100/1\n"
                                             "   ├──100/7\n"
                                             "   │  └──25/3\n"
                                             "   ├──100/12\n"
                                             "   └──25/9\n"
                                             "      └──25/3\n"))},
      {"2.lkd", etest::linkBytes(100, 1, 5020, 1, t) + etest::linkBytes(5020, 1, 5020, 3, t - 29) +
                    etest::linkBytes(5020, 1, 5020, 4, t)},
      {"2.pth", etest::textMode(etest::cp437("/*{\n  Path for NET.CHAT:\n"
                                             "└──100/1\n"
                                             "   └──5020/1\n"
                                             "      ├──5020/3\n"
                                             "      └──5020/4\n"))},
      {"3.lkd", etest::linkBytes(5020, 1, 463, 7, t)},
      {"3.pth", etest::textMode(etest::cp437("/*{\n  Path for FIDO.SYSOP:\n"
                                             "└──5020/1\n"
                                             "   └──463/7\n"))},
      {"etrail.CFG", config},
  };

  const struct {
    const char *name;
    etest::FileOp op;
    int error;
    const char *suffix;  // "" no fault
    int status;
    const char *err;       // on standard error and in the log
    const char *keepsOld;  // the file left as it was
  } cases[] = {
      {"no fault", etest::FileOp::kWrite, 0, "", 0, "", ""},
      {"disk full writing 2.lkn", etest::FileOp::kWrite, ENOSPC, "2.lkn", 4, "Can not write file 2.lkd\n", "2.lkd"},
      {"sync of 2.lkn fails", etest::FileOp::kSync, EIO, "2.lkn", 4, "Can not write file 2.lkd\n", "2.lkd"},
      {"2.lkn cannot replace 2.lkd", etest::FileOp::kReplace, EIO, "2.lkd", 4, "Can not write file 2.lkd\n", "2.lkd"},
      {"2.lkn cannot be created", etest::FileOp::kOpen, ENOSPC, "2.lkn", 4, "Can not write file 2.lkd\n", "2.lkd"},
      {"disk full writing 1.ptn", etest::FileOp::kWrite, ENOSPC, "1.ptn", 0, "", "1.pth"},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    freshNode("node" + std::to_string(n++));
    configure(config);
    put("2.lkd", oldDatabase);
    put("1.pth", oldReport);
    fs::create_directory(inNode("in"));
    put("in/mail.pkt", packet.bytes());
    freshFiles();
    if (*c.suffix) files->fail(c.op, 1, c.error, c.suffix);

    Outcome r = run();
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, std::string(kBanner) +
                         "Read config file... OK\nReading database ...OK\n"
                         "Scan .pkt-files .OK\nHandling database ...OK\n");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(files->injected(), *c.suffix ? 1 : 0);

    std::map<std::string, std::string> expected = written;
    if (*c.keepsOld) expected[c.keepsOld] = std::string(c.keepsOld) == "2.lkd" ? oldDatabase : oldReport;
    // A run that failed keeps the packets it read, for the next one.
    if (c.status != 0) expected["in/mail.pkt"] = packet.bytes();
    expected["etrail.log"] = etest::textMode(etest::cp437("\n■ ") + kStamp + "\nScan 7 messages in 1 packets\n" +
                                             c.err + "Result: 1 records deleted, 7 new records\n");
    EXPECT_EQ(nodeFiles(), expected);
  }
}

}  // namespace

namespace {

// A log that cannot be written (a full disk) is said once on standard
// error; the run goes on and completes.
TEST_F(DriverTest, LogThatCannotBeWrittenIsSaidOnce) {
  freshNode("node");
  configure("Address 100/1\nLog etrail.log\nArea 1 ONE 30\nArea 2 TWO 30\n");
  files->fail(etest::FileOp::kWrite, 1, ENOSPC, "etrail.log", 0);
  Outcome r = run({"/D7"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "Can not write log file etrail.log\n");
  EXPECT_GT(files->injected(), 3) << "every entry was refused";
  EXPECT_EQ(etest::readFile(inNode("etrail.log")), "");
  EXPECT_TRUE(fs::exists(inNode("2.lkd")));
}

// Help and version end the run at once: nothing is read or written, and
// the status is 0 even without a configuration.
TEST_F(DriverTest, HelpAndVersionReadAndWriteNothing) {
  const struct {
    std::vector<std::string> args;
    bool help;
  } cases[] = {
      {{"-h"}, true},       {{"--help"}, true},     {{"/?"}, true},  {{"-?"}, true},  {{"-H"}, true},
      {{"/S", "/?"}, true}, {{"--version"}, false}, {{"/V"}, false}, {{"-v"}, false},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[0]);
    freshNode("node" + std::to_string(n++));
    configure("Log etrail.log\nArea 1 MY.ECHO 30\n");
    Outcome r = run(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    if (c.help) {
      EXPECT_EQ(r.out.rfind("Usage: etrail [switches]\n", 0), 0u) << r.out;
      EXPECT_NE(r.out.find("Without -c the configuration is " + inNode("etrail.CFG") + ",\n"), std::string::npos);
#ifdef _WIN32
      EXPECT_NE(r.out.find("else the file that %ETRAIL_CONFIG% names"), std::string::npos) << "as cmd.exe writes it";
#else
      EXPECT_NE(r.out.find("else the file that $ETRAIL_CONFIG names"), std::string::npos);
#endif
      EXPECT_NE(r.out.find("Exit status: 0 done"), std::string::npos);
    } else {
      EXPECT_EQ(r.out, kBanner);
    }
    EXPECT_EQ(nodeFiles(), (std::map<std::string, std::string>{{"etrail.CFG", "Log etrail.log\nArea 1 MY.ECHO 30\n"}}));
  }
}

TEST_F(DriverTest, QuietRunWritesNoProgressButItsErrors) {
  const struct {
    std::vector<std::string> args;
    bool quiet;
  } cases[] = {{{}, false}, {{"/Q"}, true}, {{"-q"}, true}, {{"/q", "/S"}, true}};
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args.empty() ? "none" : c.args[0]);
    freshNode("node" + std::to_string(n++));
    configure("PktPath missing\nArea 1 MY.ECHO 30\n");
    Outcome r = run(c.args);
    bool scanned = c.args.size() < 2;
    EXPECT_EQ(r.status, scanned ? 4 : 0);
    EXPECT_EQ(r.err, scanned ? "Can not open directory missing\n" : "");
    std::string progress = std::string(kBanner) + "Read config file... OK\nReading database .OK\n" +
                           (scanned ? "Scan .pkt-files OK\n" : "Handling database .OK\n");
    EXPECT_EQ(r.out, c.quiet ? "" : progress);
    // A scan that could not read its directory writes nothing back.
    EXPECT_EQ(nodeFiles().count("1.pth"), scanned ? 0u : 1u);
  }
}

// -c names the configuration; its directory, not the program's, holds
// the databases, the reports and the relative names of the run.
TEST_F(DriverTest, ConfigurationNamedOnTheCommandLine) {
  freshNode("program");
  std::string programDir = node;
  freshNode("data");
  configure("Log etrail.log\nAddress 100/1\nArea 1 MY.ECHO 30\n");
  put("node.cfg", "Log node.log\nAddress 100/1\nPktPath in\nArea 1 MY.ECHO 30\n");
  fs::create_directory(inNode("in"));
  etest::PacketWriter packet;
  packet.addEcho("MY.ECHO", {"100/2 100/1"});
  put("in/mail.pkt", packet.bytes());
  std::string dataDir = node;

  node = programDir;
  for (const char *option : {"-c", "/C"}) {
    SCOPED_TRACE(option);
    Outcome r = run({option, dataDir + platform::kDirSeparator + "node.cfg"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(nodeFiles(), (std::map<std::string, std::string>{}));
  node = dataDir;
  std::map<std::string, std::string> written = nodeFiles();
  EXPECT_EQ(written["1.pth"], etest::textMode(etest::cp437("/*{\n  Path for MY.ECHO:\n└──100/1\n   └──100/2\n")));
  EXPECT_EQ(written["1.lkd"], etest::linkBytes(100, 1, 100, 2, kToday));
  EXPECT_EQ(written.count("node.log"), 1u);
  EXPECT_EQ(written.count("etrail.log"), 0u);

  // A relative name is taken from the caller's directory.
  node = programDir;
  Outcome relative = run({"-c", std::string("data") + platform::kDirSeparator + "node.cfg"});
  EXPECT_EQ(relative.status, 0);
  EXPECT_EQ(relative.err, "");

  Outcome missing = run({"-c", "nowhere.cfg"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "Can not open file " + at("nowhere.cfg") + "\n");
  Outcome lastArgument = run({"/S", "-c"});
  EXPECT_EQ(lastArgument.status, 1);
  EXPECT_EQ(lastArgument.err, "No file name after -c\n");
}

}  // namespace

namespace {

// The number reported is that of the first area, in configuration order,
// that a later one shares.
TEST_F(DriverTest, DuplicateNumberNamedIsTheFirstShared) {
  const struct {
    const char *numbers;
    const char *err;
  } cases[] = {{"9 8 9", "Duplicate 9 area\n"},
               {"1 2 3 2 1", "Duplicate 1 area\n"},
               {"3 4 4", "Duplicate 4 area\n"},
               {"5 7 7 5", "Duplicate 5 area\n"},
               {"-1 0 -1", "Duplicate -1 area\n"}};
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.numbers);
    freshNode("node" + std::to_string(n++));
    std::string config;
    std::istringstream numbers(c.numbers);
    for (std::string number; numbers >> number;) config += "Area " + number + " TAG." + number + " 30\n";
    configure(config);
    Outcome r = run();
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, c.err);
  }
}

// A million areas are checked for duplicate numbers in seconds, not in
// the hours that comparing every pair takes.
TEST_F(DriverTest, MillionAreasAreCheckedQuickly) {
  freshNode("node");
  std::string config;
  constexpr int kAreas = 1000000;
  config.reserve(static_cast<std::size_t>(kAreas) * 24);
  for (int a = 1; a <= kAreas; a++) config += "Area " + std::to_string(a) + " A." + std::to_string(a) + " 30\n";
  config += "Area 500000 AGAIN 30\n";
  configure(config);
  auto start = std::chrono::steady_clock::now();
  Outcome r = run({"/Q"});
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "Duplicate 500000 area\n");
  EXPECT_LT(seconds, 60.0);
}

}  // namespace

namespace {

// A database that cannot be read whole is not written back (the part read
// would replace it), nor drawn; its area takes no links; the other areas
// are handled, the packets kept, and the status is 4.
TEST_F(DriverTest, DatabaseReadErrorKeepsItAndThePackets) {
  freshNode("node");
  configure("Address 100/1\nPktPath in\nKillPkt Yes\nLog etrail.log\nArea 1 ONE 30\nArea 2 TWO 30\n");
  std::string old2;
  for (int r = 0; r < 5000; r++) old2 += etest::linkBytes(100, 1, 2, r, kToday - 1);
  put("2.lkd", old2);
  put("2.pth", "old report\n");
  etest::PacketWriter packet;
  packet.addEcho("ONE", {"100/7 100/1"});
  packet.addEcho("TWO", {"100/9 100/1"});
  fs::create_directory(inNode("in"));
  put("in/mail.pkt", packet.bytes());
  files->fail(etest::FileOp::kRead, 2, EIO, "2.lkd");

  Outcome r = run();
  EXPECT_EQ(files->injected(), 1);
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.err, "Can not read file 2.lkd\n");
  std::map<std::string, std::string> after = nodeFiles();
  EXPECT_EQ(after["2.lkd"], old2);
  EXPECT_EQ(after["2.pth"], "old report\n");
  EXPECT_EQ(after["1.lkd"], etest::linkBytes(100, 1, 100, 7, kToday));
  EXPECT_EQ(after["in/mail.pkt"], packet.bytes());
  EXPECT_EQ(after["etrail.log"], etest::textMode(etest::cp437("\n■ ") + kStamp +
                                                 "\nCan not read file 2.lkd\nScan 2 messages in 1 packets\n"
                                                 "Result: 0 records deleted, 1 new records\n"));
}

}  // namespace

namespace {

// With Files as without, a database that cannot be written back is named
// and gives status 4; none is skipped in silence.
TEST_F(DriverTest, DatabaseThatCannotBeWrittenIsNamedWithFilesToo) {
  for (const char *files_keyword : {"", "Files\n"}) {
    SCOPED_TRACE(*files_keyword ? "Files" : "without Files");
    freshNode(*files_keyword ? "with" : "without");
    configure(std::string(files_keyword) + "Address 100/1\nArea 1 ONE 30\nArea 2 TWO 30\n");
    put("2.lkd", etest::linkBytes(100, 1, 2, 2, kToday));
    freshFiles();
    files->fail(etest::FileOp::kOpen, 1, EACCES, "2.lkn");
    Outcome r = run({"/S"});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err, "Can not write file 2.lkd\n");
    std::map<std::string, std::string> after = nodeFiles();
    EXPECT_EQ(after["2.lkd"], etest::linkBytes(100, 1, 2, 2, kToday));
    EXPECT_EQ(after.count("1.lkd"), 1u);
    EXPECT_EQ(after.count("2.lkn"), 0u);
  }
}

}  // namespace

namespace {

// Areas written back beside each other still say what they say in area
// order: the dots, every complaint on standard error and in the log, and
// each area's debug line after its complaints.
TEST_F(DriverTest, WritingFailuresOfManyAreasAreSaidInAreaOrderAtEveryThreadCount) {
  std::string config = "Address 100/1\nLog etrail.log\n";
  for (int a = 1; a <= 24; a++) config += "Area " + std::to_string(a) + " AREA." + std::to_string(a) + " 30\n";
  const char *const failing[] = {"11.lkn", "12.lkn", "15.lkn", "20.lkn", "23.lkn"};  // no suffix of another name
  std::string said;
  for (const char *name : failing)
    said += "Can not write file " + std::string(name).substr(0, std::strlen(name) - 1) + "d\n";
  std::string expectedLog;
  for (int a = 1; a <= 24; a++) {
    for (const char *name : failing)
      if (std::to_string(a) + ".lkn" == name) expectedLog += "Can not write file " + std::to_string(a) + ".lkd\n";
    char line[96];
    std::snprintf(line, sizeof line, "Deb1: area: %30s  %6d - %3d new, %3d deleted\n",
                  ("AREA." + std::to_string(a)).c_str(), 1, 0, 0);
    expectedLog += line;
  }
  for (unsigned threads : {0u, 4u, 16u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    freshNode("threads" + std::to_string(threads));
    configure(config);
    for (int a = 1; a <= 24; a++) put(std::to_string(a) + ".lkd", etest::linkBytes(100, 1, 7, a, kToday));
    freshFiles();
    for (const char *name : failing) files->fail(etest::FileOp::kOpen, 1, EACCES, name);
    Outcome r = run({"/S", "/D1"}, threads);
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, std::string(kBanner) + "Read config file... OK\nReading database " + std::string(24, '.') +
                         "OK\nHandling database " + std::string(24, '.') + "OK\n");
    EXPECT_EQ(r.err, said);
    std::string log = nodeFiles()["etrail.log"];
    EXPECT_NE(log.find(etest::textMode(expectedLog)), std::string::npos) << log;
  }
}

// A run holds an exclusive lock on its directory and on etrail.bsy in it
// once it has read the configuration; a run that finds either held by
// another (here a program that knows only the file's lock) writes nothing,
// not even its log, and ends with status 5. A lock that
// cannot be taken at all ends the run with status 6. The lock file stays,
// empty, and binds no later run.
TEST_F(DriverTest, HoldsTheDirectoryLock) {
  freshNode("node");
  configure("Log etrail.log\nAddress 100/1\nArea 1 ONE 30\n");
  Outcome first = run();
  EXPECT_EQ(first.status, 0);
  EXPECT_TRUE(fs::exists(inNode("etrail.bsy")));
  EXPECT_EQ(etest::readFile(inNode("etrail.bsy")), "");
  std::map<std::string, std::string> before = nodeFiles();

  {
    platform::FileLock other;
    ASSERT_TRUE(other.tryLock(inNode("etrail.bsy").c_str()));
    Outcome busy = run({"/D7"});
    EXPECT_EQ(busy.status, 5);
    EXPECT_EQ(busy.out, kBanner);
    EXPECT_EQ(busy.err, "Busy: another run holds etrail.bsy\n");
    EXPECT_EQ(nodeFiles(), before);
  }
  files->fail(etest::FileOp::kLock, 1, ENOLCK);
  Outcome failed = run();
  EXPECT_EQ(failed.status, 6);
  EXPECT_EQ(failed.err, std::string("Can not lock etrail.bsy: ") + std::strerror(ENOLCK) + "\n");
  EXPECT_EQ(nodeFiles(), before);
  EXPECT_EQ(run().status, 0);
}

}  // namespace

namespace {

// A command line that is refused stops the run before it reads or writes
// anything: an unknown long option, a long option written with one prefix
// character (with KillPkt Yes such a word once ran in full and emptied the
// spool), a value the option does not take, two modes at once.
TEST_F(DriverTest, RefusedCommandLineStopsBeforeAnythingIsTouched) {
  const struct {
    std::vector<std::string> args;
    const char *err;
  } cases[] = {
      {{"--nodraw"}, "Unknown option --nodraw"},
      {{"--debug=x"}, "Unknown option --debug=x"},
      {{"--Quiet"}, "Unknown option --Quiet"},
      {{"--config-file"}, "Unknown option --config-file"},
      {{"--debug"}, "No value after --debug"},
      {{"-check"}, "Unknown option -check; the long option is --check"},
      {{"/check"}, "Unknown option /check; the long option is --check"},
      {{"-config", "etrail.CFG"}, "Unknown option -config; the long option is --config"},
      {{"-export", "-"}, "Unknown option -export; the long option is --export"},
      {{"-help"}, "Unknown option -help; the long option is --help"},
      {{"-version"}, "Unknown option -version; the long option is --version"},
      {{"--check", "--export", "-"}, "--check and --export can not be given together"},
  };
  etest::PacketWriter packet;
  packet.addEcho("MY.ECHO", {"100/2 100/1"});
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[0]);
    freshNode("node" + std::to_string(n++));
    configure("Log etrail.log\nPktPath in\nKillPkt Yes\nArea 1 MY.ECHO 30\n");
    fs::create_directory(inNode("in"));
    put("in/mail.pkt", packet.bytes());
    std::map<std::string, std::string> before = nodeFiles();
    std::vector<std::string> args{"/S"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(std::string(c.err) + "\nUsage: etrail [switches]\n", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("Exit status: 0 done"), std::string::npos);
    EXPECT_EQ(nodeFiles(), before);
  }
}

TEST_F(DriverTest, ConfigurationNamedWithTheLongOption) {
  freshNode("data");
  put("node.cfg", "Address 100/1\nArea 1 MY.ECHO 30\n");
  std::string config = inNode("node.cfg");
  freshNode("program");
  for (std::vector<std::string> args : {std::vector<std::string>{"--config", config}, {"--config=" + config}}) {
    SCOPED_TRACE(args[0]);
    Outcome r = run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::exists(at("data/1.pth")));
    fs::remove(at("data/1.pth"));
  }
  Outcome last = run({"--config"});
  EXPECT_EQ(last.status, 1);
  EXPECT_EQ(last.err, "No file name after --config\n");
}

// --check prints what it finds and touches no file: no lock, no log, no
// database, no report, no packet read or deleted.
TEST_F(DriverTest, CheckReportsTheConfigurationAndWritesNothing) {
  etest::PacketWriter packet;
  packet.addEcho("MY.ECHO", {"100/2 100/1"});
  const struct {
    const char *config;
    int status;
    std::string out;
  } cases[] = {
      {"Log etrail.log\nPktPath in\nKillPkt Yes\nAddress 100/1\nArea 1 MY.ECHO 30\n", 0, ""},
      {"Log etrail.log\nPktPath in\nKillPkt Y\nAddress 2:100/1 x\nArea 1 MY.ECHO 30\nArea 2 my.echo 30\n", 1,
       ":3: KillPkt Y is neither Yes nor No: it stays No\n"
       ":4: Address 2:100/1 x: \"x\" after it is ignored, the address is 100/1\n"
       ":5: area MY.ECHO shares its tag with the area of line 6, which gets all its messages: this one stays "
       "empty\n"},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.config);
    freshNode("node" + std::to_string(n++));
    configure(c.config);
    fs::create_directory(inNode("in"));
    put("in/mail.pkt", packet.bytes());
    std::map<std::string, std::string> before = nodeFiles();
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--check"}, {"-c", inNode("etrail.CFG"), "--check"}}) {
      Outcome r = run(args);
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.err, "");
      std::string expected;
      for (std::size_t at = 0; at < c.out.size();) {
        std::size_t end = c.out.find('\n', at) + 1;
        expected += inNode("etrail.CFG") + c.out.substr(at, end - at);
        at = end;
      }
      EXPECT_EQ(r.out, expected);
      EXPECT_FALSE(fs::exists(inNode("etrail.bsy")));
      EXPECT_EQ(nodeFiles(), before);
    }
  }
}

// WorkDir keeps the data apart from the configuration: the databases,
// reports, lock and relative PktPath and Log names live there; a relative
// WorkDir is taken from the configuration's directory.
TEST_F(DriverTest, WorkDirHoldsTheRunsFiles) {
  freshNode("node");
  fs::create_directories(inNode("conf"));
  fs::create_directories(inNode("data/in"));
  etest::PacketWriter packet;
  packet.addEcho("MY.ECHO", {"100/2 100/1"});
  put("data/in/mail.pkt", packet.bytes());
  const std::string config =
      "WorkDir ../data\nLog etrail.log\nPktPath in\nKillPkt Yes\nAddress 100/1\nArea 1 MY.ECHO 30\n";
  put("conf/etrail.cfg", config);
  Outcome r = run({"-c", inNode("conf/etrail.cfg")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  std::map<std::string, std::string> after = nodeFiles();
  EXPECT_EQ(after["data/1.lkd"], etest::linkBytes(100, 1, 100, 2, kToday));
  EXPECT_EQ(after.count("data/1.pth"), 1u);
  EXPECT_EQ(after.count("data/etrail.log"), 1u);
  EXPECT_TRUE(fs::exists(inNode("data/etrail.bsy")));
  EXPECT_EQ(after.count("data/in/mail.pkt"), 0u);
  EXPECT_EQ(after.count("conf/etrail.cfg"), 1u);
  after.erase("data/etrail.bsy");
  EXPECT_EQ(after.size(), 4u) << "files beside the configuration";

  put("conf/etrail.cfg", "WorkDir ../nowhere\nLog etrail.log\nArea 1 MY.ECHO 30\n");
  std::map<std::string, std::string> before = nodeFiles();
  Outcome missing = run({"-c", inNode("conf/etrail.cfg")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "Can not change to directory ../nowhere\n");
  EXPECT_EQ(nodeFiles(), before);
}

#ifndef _WIN32
// Found under another letter case, the configuration is named as the
// directory has it.
TEST_F(DriverTest, CheckNamesTheConfigurationAsFound) {
  freshNode("node");
  put("etrail.cfg", "Address 100/1\nBogus\nArea 1 MY.ECHO 30\n");
  Outcome r = run({"--check"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, inNode("etrail.cfg") + ":2: unknown keyword Bogus: the line is ignored\n");
}

// A run directory and a packet directory on a read-only file system: the
// run could not take its lock, nor delete a packet, and the check says so.
TEST_F(DriverTest, CheckNamesDirectoriesTheRunCannotWrite) {
  freshNode("node");
  fs::create_directories(inNode("ro"));
  if (geteuid() != 0 || std::system(("mount -t tmpfs -o size=64k none '" + inNode("ro") + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "needs root that may mount a small tmpfs";
  fs::create_directories(inNode("ro/in"));
  put("ro/in/a.pkt", "packet");
  put("etrail.CFG", "WorkDir ro\nPktPath in\nKillPkt Yes\nAddress 100/1\nArea 1 MY.ECHO 30\n");
  bool remounted = std::system(("mount -o remount,ro '" + inNode("ro") + "'").c_str()) == 0;
  Outcome check, ran;
  if (remounted) {
    check = run({"--check"});
    ran = run();
  }
  EXPECT_EQ(std::system(("umount '" + inNode("ro") + "'").c_str()), 0);
  ASSERT_TRUE(remounted);
  const std::string reason = std::strerror(EROFS);
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out, inNode("etrail.CFG") + ":1: ro can not be written (" + reason + "): the run stops (status 6)\n" +
                           inNode("etrail.CFG") + ":3: KillPkt Yes: the packets of in can not be deleted (" + reason +
                           "): every run reads them again\n");
  EXPECT_EQ(ran.status, 6);
}
#endif

#ifndef _WIN32
// With Charset UTF-8 the log's own text is converted, but a file name is
// written as the file system gives it.
TEST_F(DriverTest, LogWritesFileNamesAsGiven) {
  freshNode("node");
  configure("Log etrail.log\nCharset UTF-8\nPktPath in\nAddress 100/1\nArea 1 MY.ECHO 30\n");
  fs::create_directory(inNode("in"));
  const std::string name = "\xC3\xA4.pkt";  // ä in UTF-8
  put("in/" + name, "not a packet");
  Outcome r = run({"/D3"});
  EXPECT_EQ(r.status, 0);
  const std::string log = nodeFiles()["etrail.log"];
  const std::string path = std::string("in") + platform::kDirSeparator + name;
  EXPECT_NE(log.find(etest::textMode("Deb3: Process " + name + " file\n")), std::string::npos) << log;
  EXPECT_NE(log.find(etest::textMode("Incorrect packet file (or version): " + path + "\n")), std::string::npos) << log;
  EXPECT_NE(log.find("\xE2\x96\xA0 "), std::string::npos) << "the stamp's 0xFE is converted";
}
#endif

// A packet that KillPkt cannot delete is read again by every run: the run
// says so, with the reason, rather than passing over it.
TEST_F(DriverTest, PacketThatCannotBeDeletedIsNamed) {
  freshNode("node");
  configure("Log etrail.log\nPktPath in\nKillPkt Yes\nAddress 100/1\nArea 1 MY.ECHO 30\n");
  fs::create_directory(inNode("in"));
  etest::PacketWriter packet;
  packet.addEcho("MY.ECHO", {"100/2 100/1"});
  put("in/a.pkt", packet.bytes());
  put("in/b.pkt", packet.bytes());
  files->fail(etest::FileOp::kRemoveIfRead, 1, EACCES, "a.pkt");
  Outcome r = run();
  EXPECT_EQ(r.status, 0);
  const std::string message =
      std::string("Can not delete file in") + platform::kDirSeparator + "a.pkt: " + std::strerror(EACCES) + "\n";
  EXPECT_EQ(r.err, message);
  std::map<std::string, std::string> after = nodeFiles();
  EXPECT_NE(after["etrail.log"].find(etest::textMode(message)), std::string::npos) << after["etrail.log"];
  EXPECT_EQ(after.count("in/a.pkt"), 1u);
  EXPECT_EQ(after.count("in/b.pkt"), 0u);
}

#ifndef _WIN32
// Run as root, a run directory that belongs to another user (the FidoNet
// user) is left alone: a lock or database made by root there would lock
// that user's runs out. --check says the same; --export writes nothing
// there and goes on.
TEST_F(DriverTest, RootRunInAnotherUsersDirectoryWritesNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  freshNode("node");
  fs::create_directories(inNode("data/in"));
  etest::PacketWriter packet;
  packet.addEcho("MY.ECHO", {"100/2 100/1"});
  put("data/in/mail.pkt", packet.bytes());
  put("etrail.CFG", "WorkDir data\nLog etrail.log\nPktPath in\nKillPkt Yes\nAddress 100/1\nArea 1 MY.ECHO 30\n");
  ASSERT_EQ(chown(inNode("data").c_str(), 4242, 4242), 0);
  const std::string owner = getpwuid(4242) ? getpwuid(4242)->pw_name : "user 4242";
  const std::map<std::string, std::string> before = nodeFiles();
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"--no-scan"}}) {
    Outcome r = run(args);
    EXPECT_EQ(r.status, 11);
    EXPECT_EQ(r.err, "data belongs to " + owner + ": run etrail as " + owner + ", not as root\n");
    EXPECT_EQ(nodeFiles(), before);
  }
  Outcome check = run({"--check"});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out, inNode("etrail.CFG") + ":1: data belongs to " + owner +
                           ": a run as root stops (status 11); run etrail as " + owner + "\n");
  Outcome exported = run({"--export", "-"});
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(nodeFiles(), before);
  ASSERT_EQ(chown(inNode("data").c_str(), 0, 0), 0);
  EXPECT_EQ(run().status, 0);
}

// Run as root, a WorkDir that is another user's link in a directory
// others can write is not entered, nor is one below such a link: nothing
// is written at the link's target.
TEST_F(DriverTest, RootEntersNoWorkDirThroughAnotherUsersLink) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  freshNode("node");
  fs::create_directories(inNode("target/sub"));
  fs::create_directories(inNode("shared"));
  fs::permissions(inNode("shared"), fs::perms::all);
  fs::create_directory_symlink(inNode("target"), inNode("shared/work"));
  ASSERT_EQ(lchown(inNode("shared/work").c_str(), 4242, 4242), 0);
  const std::string victim = etest::linkBytes(7, 7, 7, 8, kToday);
  put("target/1.lkd", victim);
  put("target/sub/1.lkd", victim);
  for (const char *workDir : {"shared/work", "shared/work/sub"}) {
    SCOPED_TRACE(workDir);
    put("etrail.CFG", std::string("WorkDir ") + workDir + "\nLog etrail.log\nAddress 100/1\nArea 1 MY.ECHO 30\n");
    const std::map<std::string, std::string> before = nodeFiles();
    Outcome r = run({"--no-scan"});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err, "Not following link shared/work: another user's link in a directory others can write\n");
    EXPECT_EQ(nodeFiles(), before);
    Outcome check = run({"--check"});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.out, inNode("etrail.CFG") + ":1: WorkDir " + workDir +
                             ": not following link shared/work, another user's link in a directory others can "
                             "write: the run stops (status 4)\n");
  }
  // Its own link, and the link where only root may write, it follows.
  fs::permissions(inNode("shared"), fs::perms::owner_all);
  put("etrail.CFG", "WorkDir shared/work\nAddress 100/1\nArea 1 MY.ECHO 30\n");
  EXPECT_EQ(run({"--no-scan"}).status, 0);
  EXPECT_TRUE(fs::exists(inNode("target/1.pth")));
}
#endif

// Without a configuration beside the program, $ETRAIL_CONFIG names it;
// its directory is the run's.
TEST_F(DriverTest, EnvironmentNamesTheConfiguration) {
  freshNode("data");
  put("node.cfg", "Address 100/1\nArea 1 MY.ECHO 30\n");
  std::string config = inNode("node.cfg");
  freshNode("program");
  etest::setEnvironment("ETRAIL_CONFIG", config.c_str());
  Outcome found = run();
  EXPECT_EQ(found.status, 0);
  EXPECT_EQ(found.err, "");
  EXPECT_TRUE(fs::exists(at("data/1.pth")));
  EXPECT_EQ(nodeFiles(), (std::map<std::string, std::string>{}));

  std::string missing = at("nowhere.cfg");
  etest::setEnvironment("ETRAIL_CONFIG", missing.c_str());
  Outcome r = run();
  etest::setEnvironment("ETRAIL_CONFIG", nullptr);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Can not open file " + inNode("etrail.CFG") + ", nor " + missing +
                       " (named by ETRAIL_CONFIG); name the configuration with -c FILE\n");
}

// A scan that could not read its packet directory did not happen: the
// databases are not aged and written back, the reports not redrawn, and
// the run ends with status 4.
TEST_F(DriverTest, UnreadablePacketDirectoryWritesNothingBack) {
  freshNode("node");
  const std::string database =
      etest::linkBytes(100, 1, 100, 2, kToday - 50) + etest::linkBytes(100, 1, 100, 3, kToday - 5);
  put("1.lkd", database);
  put("1.pth", "old report\n");
  configure("Log etrail.log\nPktPath missing\nAddress 100/1\nArea 1 MY.ECHO 30\n");
  Outcome r = run();
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.err, "Can not open directory missing\n");
  EXPECT_EQ(r.out, kBanner + std::string("Read config file... OK\nReading database .OK\nScan .pkt-files OK\n"));
  std::map<std::string, std::string> after = nodeFiles();
  EXPECT_EQ(after["1.lkd"], database);
  EXPECT_EQ(after["1.pth"], "old report\n");
  EXPECT_EQ(after["etrail.log"], etest::textMode(etest::cp437("\n■ ") + kStamp +
                                                 "\nCan not open directory missing\n"));
}

// Inbound mode ends each PATH with an area's root or the Address: without
// a valid Address for an area that has no root it would store false
// links, so the run is refused before it reads or writes anything.
TEST_F(DriverTest, InboundWithoutAValidAddressIsRefused) {
  const struct {
    const char *config;
    int status;
    const char *err;
  } cases[] = {
      {"Inbound Yes\nAddress 0:463/100\nLog etrail.log\nArea 1 A 30\n", 7,
       "Invalid address 0:463/100\nInbound needs a valid Address\n"},
      {"Inbound Yes\nLog etrail.log\nArea 1 A 30 463/100\nArea 2 B 30\n", 7, "Inbound needs a valid Address\n"},
      {"Inbound Yes\nLog etrail.log\nArea 1 A 30 463/100\n", 0, ""},
      {"Inbound No\nLog etrail.log\nArea 1 A 30\n", 0, ""},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.config);
    freshNode("node" + std::to_string(n++));
    configure(c.config);
    fs::create_directory(inNode("in"));
    Outcome r = run();
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    if (c.status == 0) continue;
    EXPECT_EQ(r.out, kBanner + std::string("Read config file... "));
    EXPECT_EQ(nodeFiles(), (std::map<std::string, std::string>{{"etrail.CFG", c.config}}));
    EXPECT_FALSE(fs::exists(inNode("etrail.bsy")));
  }
}

std::vector<std::string> sortedLines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// BadPkt Rename: a rejected packet left unwritten for five minutes is
// renamed to NAME.bad, never over an existing file, and never in inbound
// mode; a younger one, or one dated after the run's clock, may still be
// written and is kept.
TEST_F(DriverTest, RejectedPacketsAreRenamedWhenAsked) {
  etest::PacketWriter good;
  good.addEcho("MY.ECHO", {"100/2 100/1"});
  const struct {
    const char *lines;
    bool renamed;
  } cases[] = {
      {"", false}, {"BadPkt Keep\n", false}, {"BadPkt Rename\n", true}, {"BadPkt Rename\nInbound Yes\n", false}};
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.lines);
    freshNode("node" + std::to_string(n++));
    configure(std::string(c.lines) + "PktPath in\nAddress 100/1\nArea 1 MY.ECHO 30\n");
    fs::create_directory(inNode("in"));
    put("in/good.pkt", good.bytes());
    put("in/bad.pkt", "not a packet");
    put("in/BOTH.PKT", "not a packet either");
    put("in/BOTH.BAD", "set aside before");
    put("in/young.pkt", "being written");
    put("in/later.pkt", "dated after now");
    etest::setModified(inNode("in/bad.pkt"), kNow - kBadPacketQuiet);
    etest::setModified(inNode("in/BOTH.PKT"), kNow - 3600);
    etest::setModified(inNode("in/young.pkt"), kNow - kBadPacketQuiet + 1);
    etest::setModified(inNode("in/later.pkt"), kNow + 3600);
    Outcome r = run({"/N"});
    EXPECT_EQ(r.status, 0);
    std::string both = std::string("in") + platform::kDirSeparator + "BOTH.PKT";
    std::string bad = std::string("in") + platform::kDirSeparator + "bad.pkt";
    std::string err = "Incorrect packet file (or version): " + both + "\n";
    if (c.renamed) err += "Can not rename file " + both + " to " + both.substr(0, both.size() - 3) + "BAD\n";
    err += "Incorrect packet file (or version): " + bad + "\n";
    for (const char *kept : {"young.pkt", "later.pkt"})
      err += "Incorrect packet file (or version): in" + std::string(1, platform::kDirSeparator) + kept + "\n";
    // The directory gives the packets in its own order on Windows.
    EXPECT_EQ(sortedLines(r.err), sortedLines(err));
    std::map<std::string, std::string> after = nodeFiles();
    EXPECT_EQ(after.count("in/bad.pkt"), c.renamed ? 0u : 1u);
    EXPECT_EQ(after.count("in/bad.bad"), c.renamed ? 1u : 0u);
    if (c.renamed) {
      EXPECT_EQ(after["in/bad.bad"], "not a packet");
    }
    EXPECT_EQ(after["in/BOTH.PKT"], "not a packet either");
    EXPECT_EQ(after["in/BOTH.BAD"], "set aside before");
    EXPECT_EQ(after.count("in/good.pkt"), 1u);
    EXPECT_EQ(after["in/young.pkt"], "being written");
    EXPECT_EQ(after["in/later.pkt"], "dated after now");
  }
}

// A packet that a mailer is still writing in place, cut at offsets across
// it (every one in its header and its first message) and just written:
// with BadPkt Rename and KillPkt the run keeps it, the writer finishes it,
// and the next run stores every message's links and deletes it. No .bad
// is ever left.
TEST_F(DriverTest, PacketStillBeingWrittenIsNeverSetAside) {
  etest::PacketWriter packet;
  for (int m = 0; m < 6; m++) packet.addEcho("MY.ECHO", {"100/" + std::to_string(m + 2) + " 100/1"});
  const std::string whole = packet.bytes();
  const std::string config = "BadPkt Rename\nKillPkt Yes\nPktPath in\nAddress 100/1\nArea 1 MY.ECHO 30\n";
  freshNode("whole");
  configure(config);
  fs::create_directory(inNode("in"));
  put("in/p.pkt", whole);
  ASSERT_EQ(run({"/N"}).status, 0);
  const std::string stored = nodeFiles()["1.lkd"];
  ASSERT_EQ(stored.size(), 6 * 12u);
  const std::size_t firstMessage = whole.find("AREA:") + 40;
  for (std::size_t cut = 0; cut < whole.size(); cut += cut < firstMessage ? 1 : 13) {
    SCOPED_TRACE(cut);
    freshNode("cut" + std::to_string(cut));
    configure(config);
    fs::create_directory(inNode("in"));
    put("in/p.pkt", whole.substr(0, cut));
    etest::setModified(inNode("in/p.pkt"), kNow - 2);
    ASSERT_EQ(run({"/N"}).status, 0);
    ASSERT_EQ(nodeFiles().count("in/p.bad"), 0u);
    put("in/p.pkt", whole);
    etest::setModified(inNode("in/p.pkt"), kNow - 1);
    ASSERT_EQ(run({"/N"}).status, 0);
    std::map<std::string, std::string> after = nodeFiles();
    EXPECT_EQ(after["1.lkd"], stored);
    EXPECT_EQ(after.count("in/p.pkt") + after.count("in/p.bad"), 0u);
  }
}

// A node with a dozen packets (one not a packet, one cut short), areas of
// every kind and every setting that writes more (log at level 7, Loops,
// Graph, KillPkt) runs with no thread at all and with 1, 4 and 16 packet
// workers: every byte written (files, standard output and error) and the
// status are those of the run without threads.
TEST_F(DriverTest, WholeNodeIsTheSameAtEveryThreadCount) {
  std::map<std::string, std::string> inputs;
  for (int p = 0; p < 12; p++) {
    etest::PacketWriter packet;
    for (int m = 0; m < 400; m++) {
      static const char *const kTags[] = {"MY.ECHO", "NET.CHAT", "fido.sysop", "NOT.HERE", "LOOPY"};
      const char *tag = kTags[m % 5];
      std::string path = std::to_string(100 + (p * 7 + m) % 13) + "/" + std::to_string(m % 17 + 1);
      for (int hop = 0; hop < (m + p) % 9; hop++) path += " " + std::to_string((m * 31 + hop * 7 + p) % 23 + 1);
      if (m % 5 == 4) path += " 100/1 5020/1 100/1";  // a loop
      packet.addEcho(tag, {path, "100/1"});
    }
    std::string bytes = packet.bytes();
    if (p == 5) bytes.resize(bytes.size() / 2);  // cut short
    inputs["in/p" + std::to_string(p) + ".pkt"] = bytes;
  }
  inputs["in/junk.pkt"] = "not a packet";
  inputs["1.lkd"] = etest::linkBytes(100, 1, 5020, 1, kToday - 10) + etest::linkBytes(100, 1, 5020, 2, kToday - 90);
  const std::string config =
      "Address 100/1\nPktPath in\nKillPkt Yes\nLog etrail.log\nLoops Yes\nGraph Yes\nShift 4\n"
      "Area 1 MY.ECHO 60\nArea 2 NET.CHAT 30\nArea 3 FIDO.SYSOP 30 5020/1\nArea 4 LOOPY 30\n";

  struct Whole {
    Outcome outcome;
    std::map<std::string, std::string> files;
  };
  auto runAt = [&](unsigned threads) {
    freshNode("threads" + std::to_string(threads));
    fs::create_directory(inNode("in"));
    for (const auto &[name, bytes] : inputs) put(name, bytes);
    configure(config);
    Whole w;
    w.outcome = run({"/D7"}, threads);
    w.files = nodeFiles();
    return w;
  };
  const Whole inlineRun = runAt(0);
  EXPECT_EQ(inlineRun.outcome.status, 0);
  EXPECT_EQ(inlineRun.files.count("in/p0.pkt"), 0u) << "read whole, killed";
  EXPECT_EQ(inlineRun.files.count("in/p5.pkt"), 1u) << "cut short, kept";
  EXPECT_NE(inlineRun.files.at("etrail.log").find("Loop in LOOPY"), std::string::npos);
  EXPECT_EQ(inlineRun.files.count("4.dot"), 1u);
  for (unsigned threads : {1u, 4u, 16u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    const Whole threaded = runAt(threads);
    EXPECT_EQ(threaded.outcome.status, inlineRun.outcome.status);
    EXPECT_EQ(threaded.outcome.out, inlineRun.outcome.out);
    EXPECT_EQ(threaded.outcome.err, inlineRun.outcome.err);
    EXPECT_EQ(threaded.files.size(), inlineRun.files.size());
    for (const auto &[name, bytes] : inlineRun.files) {
      auto found = threaded.files.find(name);
      ASSERT_NE(found, threaded.files.end()) << name;
      EXPECT_TRUE(found->second == bytes) << name << " differs";
    }
  }
}

// The databases are read on threads, but what reading each area says
// comes in area order, as one area after another would say it: an area
// read (with a record too old to keep), one whose database fails on a
// read, a new one, one whose loops file cannot be read, and another read;
// with Files too, where each area is closed before the next is opened.
TEST_F(DriverTest, DatabasesReadOnThreadsAreToldInAreaOrder) {
  std::string many;
  for (int r = 0; r < 9000; r++) many += etest::linkBytes(100, 1, 2, r, kToday - 1);
  const std::string old = etest::linkBytes(100, 1, 5020, 1, kToday - 1) + etest::linkBytes(100, 1, 5020, 2, kToday - 90);
  const std::string wanted = "Deb3: area: " + std::string(30 - 3, ' ') + "ONE       1 [  1 deleted]\n" +
                             "Deb3: area: " + std::string(30 - 3, ' ') + "TWO    4096 [  0 deleted]\nCan not read file 2.lkd\n" +
                             "Deb3: area: " + std::string(30 - 5, ' ') + "THREE  \nDeb5: new file 3.lkd for area: THREE\n" +
                             "Deb3: area: " + std::string(30 - 4, ' ') + "FOUR  Can not read file 4.lkp\n" +
                             "     2 [  0 deleted]\n" +
                             "Deb3: area: " + std::string(30 - 4, ' ') + "FIVE    9000 [  0 deleted]\n";
  for (const char *filesKeyword : {"", "Files\n"}) {
    for (unsigned threads : {0u, 4u}) {
      SCOPED_TRACE(std::string(*filesKeyword ? "Files, " : "") + std::to_string(threads) + " threads");
      freshNode(std::string(*filesKeyword ? "files" : "open") + std::to_string(threads));
      configure(std::string("Address 100/1\nLog etrail.log\n") + filesKeyword +
                "Area 1 ONE 30\nArea 2 TWO 30\nArea 3 THREE 30\nArea 4 FOUR 30\nArea 5 FIVE 30\n");
      put("1.lkd", old);
      put("2.lkd", many);
      put("4.lkd", etest::linkBytes(100, 1, 5020, 1, kToday - 1) + etest::linkBytes(100, 1, 5020, 3, kToday - 2));
      put("4.lkp", "loops");
      put("5.lkd", many);
      freshFiles();
      files->fail(etest::FileOp::kRead, 2, EIO, "2.lkd");
      files->fail(etest::FileOp::kRead, 1, EIO, "4.lkp");
      Outcome r = run({"/S", "/N", "/D5"}, threads);
      EXPECT_EQ(files->injected(), 2);
      EXPECT_EQ(r.status, 4);
      EXPECT_EQ(r.out, kBanner + std::string("Read config file... OK\nReading database .....OK\nHandling database .....OK\n"));
      EXPECT_EQ(r.err, "Can not read file 2.lkd\nCan not read file 4.lkp\n");
      std::string log = nodeFiles()["etrail.log"];
      EXPECT_NE(log.find(etest::textMode(wanted)), std::string::npos) << log;
    }
  }
}

// Throws at the third call: memory running out, or a fault of the
// program's own.
void failAtThird(std::atomic<int> &calls, bool memory) {
  if (++calls != 3) return;
  if (memory) throw std::bad_alloc();
  throw std::logic_error("a fault");
}

// Methods that fail at their third call, on whichever thread the stage
// runs them.
class FailingMerge : public MergeMethod {
 public:
  explicit FailingMerge(bool memory) : memory_(memory) {}
  std::size_t gather(const kDate &today, const Area &area, char *text, std::size_t length, const kDate &seenDate,
                     char *out) const override {
    failAtThird(calls_, memory_);
    return indexedMerge().gather(today, area, text, length, seenDate, out);
  }
  void links(const Area &area, const char *path, const NetNode *own, std::vector<LinkPair> &out) const override {
    indexedMerge().links(area, path, own, out);
  }
  std::unique_ptr<AreaMerger> merger(Area &area) const override { return indexedMerge().merger(area); }

 private:
  const bool memory_;
  mutable std::atomic<int> calls_{0};
};

class FailingTree : public TreeMethod {
 public:
  explicit FailingTree(bool memory) : memory_(memory) {}
  void grow(Tree &tree, const std::vector<Link> &links, std::vector<char> &used) const override {
    failAtThird(calls_, memory_);
    indexedTree().grow(tree, links, used);
  }

 private:
  const bool memory_;
  mutable std::atomic<int> calls_{0};
};

// Memory that runs out on a packet worker's thread or on the drawing
// thread, or inline, reaches the run: "Not enough memory", status 8, every
// database old or new, no packet deleted; any other fault there the same
// way as "Internal error: ...", status 9.
TEST_F(DriverTest, FailureOnAnyThreadEndsTheRunWithItsStatus) {
  etest::PacketWriter packet;
  for (int m = 0; m < 50; m++) packet.addEcho(m % 2 ? "ONE" : "TWO", {"100/" + std::to_string(m + 2) + " 100/1"});
  for (bool memory : {true, false}) {
    for (bool inTree : {false, true}) {
      for (unsigned threads : {0u, 4u}) {
        SCOPED_TRACE(std::string(memory ? "memory, " : "fault, ") + (inTree ? "tree" : "scan") + " at " +
                     std::to_string(threads) + " threads");
        FailingMerge merge(memory);
        FailingTree tree(memory);
        Methods methods{inTree ? indexedMerge() : merge, inTree ? static_cast<const TreeMethod &>(tree) : indexedTree(),
                        threads};
        freshNode(std::string(memory ? "m" : "f") + (inTree ? "tree" : "scan") + std::to_string(threads));
        configure("Address 100/1\nPktPath in\nKillPkt Yes\nArea 1 ONE 30\nArea 2 TWO 30\nArea 3 THREE 30\n");
        fs::create_directory(inNode("in"));
        for (int p = 0; p < 4; p++) put("in/" + std::to_string(p) + ".pkt", packet.bytes());
        std::string program = inNode("etrail.exe"), quiet = "/Q";
        std::vector<char *> argv{&program[0], &quiet[0]};
        ::testing::internal::CaptureStderr();
        int status = runEtrail(2, argv.data(), *files, program, methods);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, memory ? 8 : 9);
        EXPECT_EQ(err, memory ? "Not enough memory\n" : "Internal error: a fault\n");
        for (int p = 0; p < 4; p++) EXPECT_TRUE(fs::exists(inNode("in/" + std::to_string(p) + ".pkt")));
      }
    }
  }
}

}  // namespace
