// The alert keywords as the configuration reader takes them and as
// --check names what a run would not do with them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/config.h"
#include "driver/config_check.h"
#include "tests/support/file_systems.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Feeds configuration text from memory to the reader and, through check, to the checker. ::Run is
// written with its colons because testing::Test has a member function Run, which the plain name
// would find inside this class.
class AlertConfigTest : public etest::InScratchDir {
 protected:
  ConfigReading read(const std::string &text, ::Run &run) {
    etest::MemoryFile config(text);
    return readConfigFile(config, run.settings, run.areas);
  }
  ConfigReading read(const std::string &text) {
    ::Run run(platform::systemFileSystem());
    return read(text, run);
  }
  // Returns each finding as "line: text". The Area line is added after text, so the lines of text
  // keep their numbers; text must end in a line break, or the area would run into its last line.
  std::vector<std::string> check(const std::string &text) {
    ::Run run(platform::systemFileSystem());
    ConfigReading reading = read(text + "Area 1 A 30\n", run);
    std::vector<std::string> out;
    for (const ConfigFinding &f : checkConfig(reading, run, RunDirectory())) out.push_back(std::to_string(f.line) + ": " + f.text);
    return out;
  }
};

TEST_F(AlertConfigTest, KeywordsAndTheirDefaults) {
  ConfigReading none = read("Address 100/1\n");
  EXPECT_FALSE(none.alerts.on());
  EXPECT_EQ(none.alerts.days, 3);
  EXPECT_EQ(none.alerts.to, "Sysop");

  // The last word is the board, however many spaces precede it; what stands before it is the
  // directory, its own spaces kept.
  ConfigReading hudson = read("AlertDays 7\nAlertTo Joe Sysop\nAlertHudson /var/fido/my base  12\n");
  EXPECT_EQ(hudson.alerts.place, AlertSettings::Place::kHudson);
  EXPECT_EQ(hudson.alerts.directory, "/var/fido/my base");
  EXPECT_EQ(hudson.alerts.board, 12);
  EXPECT_EQ(hudson.alerts.days, 7);
  EXPECT_EQ(hudson.alerts.to, "Joe Sysop");

  // A last word counts as an address only when the whole of it is valid; otherwise it stays part
  // of the name. An address alone leaves the default name, and a missing point is 0.
  const struct {
    const char *line;
    const char *name;
    bool addressed;
    unsigned zone, net, node, point;
  } to[] = {
      {"AlertTo Joe Sysop 2:100/7.1", "Joe Sysop", true, 2, 100, 7, 1},
      {"AlertTo 2:5/6", "Sysop", true, 2, 5, 6, 0},
      {"AlertTo Room 101", "Room 101", false, 0, 0, 0, 0},
      {"AlertTo Joe 2:5/6.", "Joe 2:5/6.", false, 0, 0, 0, 0},
      {"AlertTo Joe 2:5/99999", "Joe 2:5/99999", false, 0, 0, 0, 0},
  };
  for (const auto &c : to) {
    SCOPED_TRACE(c.line);
    AlertSettings a = read(std::string(c.line) + "\n").alerts;
    EXPECT_EQ(a.to, c.name);
    EXPECT_EQ(a.toAddressGiven, c.addressed);
    // Packs the four parts into one number, so that one comparison covers them: 2:100/7.1 gives
    // 2100007001. Net, node and point must stay below 1000 in the table, or they would run into
    // each other. Without an address all four must be 0.
    EXPECT_EQ(a.toZone * 1000000000ULL + a.toNet * 1000000ULL + a.toNode * 1000ULL + a.toPoint,
              c.zone * 1000000000ULL + c.net * 1000000ULL + c.node * 1000ULL + c.point);
  }

  // The later of two places wins, and AlertNetmail takes the rest of its line as the directory,
  // since no board follows.
  ConfigReading netmail = read("AlertHudson base 3\nAlertNetmail /var/fido/net mail\n");
  EXPECT_EQ(netmail.alerts.place, AlertSettings::Place::kNetmail);
  EXPECT_EQ(netmail.alerts.directory, "/var/fido/net mail");
}

TEST_F(AlertConfigTest, CheckNamesWhatARunWouldNotDo) {
  // The cases name these directories by relative paths; "gone" is not created, which its case
  // relies on.
  fs::create_directory("net");
  fs::create_directory("base");
  etest::writeFile("base/msginfo.bbs", std::string(406, '\0'));
  // msgtoidx.bbs is left out: the case of board 3 expects the finding to name it. Adding it here
  // would change that result.
  for (const char *name : {"msgidx.bbs", "msghdr.bbs", "msgtxt.bbs"}) etest::writeFile(std::string("base/") + name, "");
  using Findings = std::vector<std::string>;
  const struct {
    std::string text;
    Findings found;
  } cases[] = {
      {"Address 100/1\nAlertNetmail net\nAlertTo Sysop\nAlertDays 5\n", {}},
      {"Address 100/1\nAlertNetmail gone\n",
       {"2: AlertNetmail gone can not be written (No such file or directory): the alerts are not told"}},
      {"Address 100/1\nAlertHudson base 3\n",
       {"2: AlertHudson base is not a Hudson base that can be written (no msgtoidx.bbs): the alerts are not told"}},
      {"Address 100/1\nAlertHudson base\n",
       {"2: AlertHudson base is not a directory and a board from 1 to 200: the line is ignored"}},
      {"Address 100/1\nAlertHudson base 201\n",
       {"2: AlertHudson base 201 is not a directory and a board from 1 to 200: the line is ignored"}},
      {"AlertDays 0\nAlertDays 2x\n",
       {"1: AlertDays 0 is not a number of days from 1 to 3650: it stays 3",
        "2: AlertDays 2x is not a number of days from 1 to 3650: it stays 3",
        "3: area A without a root, and no valid Address: the trees grow from 0/0"}},
      {"AlertTo " + std::string(36, 'S') + "\n",
       {"1: AlertTo " + std::string(36, 'S') + " is longer than 35 characters: the message is to " +
        std::string(35, 'S'),
        "2: area A without a root, and no valid Address: the trees grow from 0/0"}},
      {"Address 100/1\nAlertNetmail net\nAlertNetmail net\n",
       {"2: alerts go to the AlertNetmail of line 3, not here"}},
      {"AlertNetmail net\n",
       {"1: alerts need a valid Address, from which they are sent: none are told",
        "2: area A without a root, and no valid Address: the trees grow from 0/0"}},
  };
  for (const auto &c : cases) {
    // Names the failing case by its configuration text, as all of them share the one comparison
    // below.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(check(c.text), c.found);
  }
}

}  // namespace
