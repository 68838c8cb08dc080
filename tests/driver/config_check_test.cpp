// The configuration check: each line that the run ignores or takes
// otherwise than written, with what the run makes of it.
#include "driver/config_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "linkdb/bundle.h"
#include "tests/support/file_systems.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Carries a configuration text through the two stages the driver uses, reading and then checking.
// Relative names in the texts, such as in, missing or etrail.log, are looked up in the scratch
// directory, so a case finds only what its test has put there.
class ConfigCheckTest : public etest::InScratchDir {
 protected:
  // The findings for text as "LINE: text", with the text's own settings
  // in a fresh run; the current directory is the scratch one.
  std::vector<std::string> check(const std::string &text) {
    ::Run run(platform::systemFileSystem());
    etest::MemoryFile config(text);
    // The reading has to come first: it fills the settings and areas of the run, and the check
    // needs these as well as the returned reading to tell what was written from what the run makes
    // of it.
    ConfigReading reading = readConfigFile(config, run.settings, run.areas);
    std::vector<std::string> out;
    // A default RunDirectory adds no finding of its own, so what comes out is due to the text
    // alone. Problems with the directory are passed in by hand in
    // RunDirectoryThatStopsTheRunIsNamed.
    for (const ConfigFinding &f : checkConfig(reading, run, RunDirectory()))
      out.push_back(std::to_string(f.line) + ": " + f.text);
    return out;
  }
};

using Findings = std::vector<std::string>;

// The whole list is compared, so a finding too many, one missing or one out of order fails the
// case. In the lists expected here the line numbers never go down, and 0, which belongs to no
// line, comes first.
TEST_F(ConfigCheckTest, EachLineTakenOtherwiseIsNamedWithWhatTheRunDoes) {
  // The packet directory must exist before the loop: the first case names it with PktPath and
  // expects no finding, while a directory that can not be read would be reported, as PktPath
  // missing is.
  fs::create_directory("in");
  const struct {
    const char *text;  // an area line follows it
    Findings found;
  } cases[] = {
      {"Address 1/1\nPktPath in\nKillPkt Yes\nShift 4\nLog etrail.log\nCharset UTF-8\nFiles\n", {}},
      {"Bogus value\n", {"1: unknown keyword Bogus: the line is ignored"}},
      {"Files Yes\n", {"1: Files takes no value: the line is ignored (write Files alone)"}},
      {"Shift\n", {"1: Shift without a value: the line is ignored"}},
      {"KillPkt Y\n", {"1: KillPkt Y is neither Yes nor No: it stays No"}},
      {"Inbound On\n", {"1: Inbound On is neither Yes nor No: it stays No"}},
      {"Graph Yes\nGraph Nein\n", {"2: Graph Nein is neither Yes nor No: it stays Yes"}},
      {"BadPkt Maybe\n", {"1: BadPkt Maybe is neither Keep nor Rename: it stays Keep"}},
      {"Bundles Maybe\n", {"1: Bundles Maybe is neither Yes nor No: it stays No"}},
      {"Area 1 ETR.TEST -5 1/1\n", {"1: area ETR.TEST keeps links -5 days: the area never learns a link"}},
      {"Area 1 ETR.TEST 0 1/1\n",
       {"1: area ETR.TEST keeps links 0 days: a link is forgotten by the next run, even on the same day"}},
      {"Area 1 ETR.TEST 30 1/1\nArea 2 etr.test 30 1/1\n",
       {"1: area ETR.TEST shares its tag with the area of line 2, which gets all its messages: this one stays "
        "empty"}},
      {"Area 1 ONE 30 1/1\nArea 1 TWO 30 1/1\n", {"2: area number 1 is also that of line 1: the run stops (status 3)"}},
      {"Address 2:463/100\nZone 2\n", {}},
      {"Address 2:463/100\nZone 1\n",
       {"1: the Address's zone 2 differs from Zone 1 of line 2: the export names zone 1"}},
      {"Address 2:463/100.1@fidonet\n",
       {"1: Address 2:463/100.1@fidonet: the point .1@fidonet is dropped, the address is 463/100"}},
      {"Address 463/100.1\n", {"1: Address 463/100.1: the point .1 is dropped, the address is 463/100"}},
      {"Address 463/100@fidonet\n",
       {"1: Address 463/100@fidonet: the domain @fidonet is dropped, the address is 463/100"}},
      {"Address 463/x\n", {"1: Address 463/x is not [zone:]net/node: the line is ignored"}},
      {"Address 0:463/1\n", {"1: Address 0:463/1 is not [zone:]net/node: the line is ignored"}},
      {"Address 2:463/1\nArea 1 ECHO 30 2:463/100\nArea 2 OTHER 30 1:463/100\n",
       {"3: the root's zone 1 differs from the node's zone 2: the tree knows systems by net/node only"}},
      {"Area 1 ECHO 30 463/100.5\n", {"1: area ECHO: in the root the point .5 is dropped, the root is 463/100"}},
      {"Area 1 ECHO 30 text\n",
       {"1: area ECHO: \"text\" is not [zone:]net/node: the tree grows from the Address",
        "1: area ECHO without a root, and no valid Address: the trees grow from 0/0"}},
      {"Area 1 A 30\nArea 2 B 30\nArea 3 C 30 1/1\nArea 4 D 30\n",
       {"1: area A and 2 other areas without a root, and no valid Address: the trees grow from 0/0"}},
      {"Address 0/0\nArea 1 A 30\n", {}},
      {"Loops Yes\n", {"1: Loops Yes without a Log that opens: the loops are written nowhere"}},
      {"Loops Yes\nLog missing/etrail.log\n",
       {"1: Loops Yes without a Log that opens: the loops are written nowhere",
        "2: Log missing/etrail.log can not be opened (No such file or directory)"}},
      {"Area 1 ECHO\n", {"1: incorrect area line (number tag days [[zone:]net/node]): the line is ignored"}},
      {"\xEF\xBB\xBF" "Address 1/1\n",
       {"1: a UTF-8 byte-order mark begins the file: the run reads it as part of the first line",
        "1: unknown keyword Address behind the byte-order mark: the line is ignored"}},
      {"Charset EBCDIC\n", {"1: unknown Charset EBCDIC (CP437, UTF-8 or ASCII): the line is ignored"}},
      {"Shift 0\n", {"1: Shift 0 has no effect (the width must be 1 to 16): it stays 3"}},
      {"Shift 4\nShift 17\n", {"2: Shift 17 has no effect (the width must be 1 to 16): it stays 4"}},
      {"Shift 4x\n", {"1: Shift 4x is read as 4"}},
      {"PktPath in\nPktPath missing\n",
       {"1: PktPath is replaced by the one of line 2", "2: PktPath missing can not be read: the run ends with status 4"}},
      {"Address 1/1\nInbound Yes\nKillPkt Yes\n",
       {"3: Inbound Yes with KillPkt Yes deletes the packets of the tosser's inbound, unless PktPath is a copy of "
        "it"}},
      {"Inbound Yes\nAddress 463\nArea 5 NO.ROOT 30\n",
       {"1: Inbound Yes needs a valid Address for the areas without a root: the run refuses to start (status 7)",
        "2: Address 463 is not [zone:]net/node: the line is ignored"}},
      {"Address 1/1\nInbound Yes\nBadPkt Rename\n",
       {"3: BadPkt Rename has no effect with Inbound Yes: the tosser owns the inbound"}},
      {"KillPkt Yes\nBundles Yes\n",
       {Bundle::supported()
            ? "2: Bundles Yes with KillPkt Yes: bundles are never deleted, each run reads those left again"
            : "2: Bundles Yes: bundles are not supported by this build, only the packet files are read"}},
      {"Log missing/etrail.log\n", {"1: Log missing/etrail.log can not be opened (No such file or directory)"}},
      {"Log first.log\nLog second.log\n", {"2: a second Log: ignored, the log is that of line 1"}},
      {"Address 1/1\n\x1A" "Area 2 LOST 30\n",
       {"0: no area defined: the run stops (status 2)",
        "2: a Control-Z (0x1A) ends the file here: the lines after it are not read"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    // The added area prevents the finding that no area is defined, and its own root 1/1 keeps it
    // out of the findings about areas without a root. In the case with areas A, B, C and D only C
    // has a root, so A is named with 2 others, B and D. Being added at the end, it shifts no line
    // number.
    std::string text = c.text;
    // Behind a Control-Z the area line would not count.
    if (text.find('\x1A') == std::string::npos) text += "Area 99 LAST.ECHO 30 1/1\n";
    EXPECT_EQ(check(text), c.found);
  }
  // The check has to find out whether a Log would open without opening it for writing. The cases
  // share one scratch directory, so a look after the loop covers them all.
  EXPECT_FALSE(etest::fileExists("etrail.log")) << "the check created a log";
  EXPECT_FALSE(etest::fileExists("first.log")) << "the check created a log";
}

// A Log that the run would refuse is named, and the next Log, which the
// run takes, is not called ignored.
TEST_F(ConfigCheckTest, LogTheRunRefusesIsNamedAndTheNextCounts) {
#ifdef _WIN32
  const Findings found = check("Log NUL\nLog CON\nLog etrail.log\nArea 1 A 30 1/1\n");
  EXPECT_EQ(found, (Findings{"1: Log NUL can not be opened (not an ordinary file)",
                             "2: Log CON can not be opened (not an ordinary file)"}));
#else
  // The link can be made although its target's directory does not exist. /dev/null, in contrast,
  // exists and could be opened, so it must be refused for its kind and not for an error on
  // opening.
  fs::create_symlink("nowhere/x.log", "dangling.log");
  const Findings found = check("Log dangling.log\nLog /dev/null\nLog etrail.log\nArea 1 A 30 1/1\n");
  EXPECT_EQ(found, (Findings{"1: Log dangling.log can not be opened (a link that leads to nothing)",
                             "2: Log /dev/null can not be opened (not an ordinary file)"}));
#endif
  EXPECT_FALSE(etest::fileExists("etrail.log")) << "the check created a log";
}

// The run's directory as the driver finds it, and what the check says.
TEST_F(ConfigCheckTest, RunDirectoryThatStopsTheRunIsNamed) {
  // The directory's state is handed in as values, so neither a real directory nor root rights are
  // needed. The values are, in order, its name, whether it was entered, a link not followed,
  // another owner and the reason it can not be written. Each case after the first spoils just one
  // of them.
  const struct {
    RunDirectory dir;
    Findings found;
  } cases[] = {
      {{"work", true, "", "", ""}, {}},
      {{"work", false, "", "", ""}, {"1: WorkDir work can not be entered: the run stops (status 1)"}},
      {{"work", true, "shared", "", ""},
       {"1: WorkDir work: not following link shared, another user's link in a directory others can write: the run "
        "stops (status 4)"}},
      {{"work", true, "", "ftn", ""}, {"1: work belongs to ftn: a run as root stops (status 11); run etrail as ftn"}},
      {{"work", true, "", "", "Read-only file system"},
       {"1: work can not be written (Read-only file system): the run stops (status 6)"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.found.empty() ? "none" : c.found[0]);
    ::Run run(platform::systemFileSystem());
    etest::MemoryFile config("WorkDir work\nAddress 1/1\nArea 1 A 30\n");
    ConfigReading reading = readConfigFile(config, run.settings, run.areas);
    std::vector<std::string> out;
    // The same steps as in check(), written out because that helper passes a default RunDirectory.
    for (const ConfigFinding &f : checkConfig(reading, run, c.dir)) out.push_back(std::to_string(f.line) + ": " + f.text);
    EXPECT_EQ(out, c.found);
  }
}

// A piece of 1023 characters whose line end comes next is the whole line;
// a NUL byte ends what is read of its line.
TEST_F(ConfigCheckTest, LinesCutShortAreNamed) {
  // An array and not a pointer, so that sizeof also counts the bytes behind the NUL; the 1 taken
  // off is the terminator. A string made from the bare literal would end at Shift 4.
  const char nulText[] = "Shift 4\0 and more\nShift 5\nArea 1 A 1 1/1\n";
  const std::string nul(nulText, sizeof nulText - 1);
  EXPECT_EQ(check(nul), (Findings{"1: a NUL byte in the line: the rest of the line is not read",
                                  "1: Shift is replaced by the one of line 2"}));
  // The semicolon, the blank and 1021 letters make 1023 characters, so the second piece begins
  // exactly at Area. It is read as a valid area line, or the list would also say that no area is
  // defined.
  std::string line = "; " + std::string(1021, 'x') + "Area 1 CUT.ECHO 30 1/1\n";
  EXPECT_EQ(check(line), (Findings{"1: a line longer than 1023 characters: the rest is read as a line of its own"}));
  EXPECT_EQ(check(";" + std::string(1100, 'x') + "\nArea 1 A 1 1/1\n"),
            (Findings{"1: a line longer than 1023 characters: the rest is read as a line of its own",
                      "1: unknown keyword " + std::string(1100 - 1022, 'x') + ": the line is ignored"}));
  EXPECT_EQ(check(";" + std::string(1022, 'x') + "\nArea 1 A 1 1/1\n"), Findings{});
  // The carriage return before the line end does not count as a 1024th character.
  EXPECT_EQ(check(";" + std::string(1022, 'x') + "\r\nArea 1 A 1 1/1\n"), Findings{});
  // The end of the file serves as well as a line end after 1023 characters. The area line comes
  // first here so that the long line can be the last.
  EXPECT_EQ(check("Area 1 A 1 1/1\n;" + std::string(1022, 'x')), Findings{});
}

TEST_F(ConfigCheckTest, FindingsArePrintedAsFileLineText) {
  std::FILE *out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  printFindings(out, "/etc/etrail/etrail.cfg", {{3, "unknown keyword X: the line is ignored"}, {0, "no area defined"}});
  // A stream open for both writing and reading must be repositioned between the two; this also
  // brings the reading back to the start.
  std::rewind(out);
  char text[256] = {};
  std::size_t got = std::fread(text, 1, sizeof text - 1, out);
  std::fclose(out);
  EXPECT_EQ(std::string(text, got),
            "/etc/etrail/etrail.cfg:3: unknown keyword X: the line is ignored\n/etc/etrail/etrail.cfg: no area defined\n");
}

}  // namespace
