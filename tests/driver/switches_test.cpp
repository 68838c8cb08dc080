// Every form of etrail's command line, read into the run's settings and
// its request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/switches.h"

namespace {

// Each case parses one command line into fresh settings and a fresh request, which summary
// flattens into one text to compare with the text the table expects. A case therefore checks what
// its switches set and also that the other fields summary looks at kept their defaults.
struct Read {
  RunSettings settings;
  Request request;
};

// Takes the arguments by value because it puts the program name in front of its own copy, as main
// would receive them.
Read readArgs(std::vector<std::string> args) {
  args.insert(args.begin(), "etrail");
  // The pointers go into the strings of args, so args must not grow or change after this loop. The
  // strings die on return, so nothing in the result may point into them. No null pointer follows
  // the last entry: the count alone marks the end.
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(&a[0]);
  Read r;
  r.request = readSwitches(static_cast<int>(argv.size()), argv.data(), r.settings);
  return r;
}

// What a command line comes to, in one text: each field that differs
// from an empty command line.
std::string summary(const Read &r) {
  // Only the debug level is measured against these defaults; the booleans below are tested against
  // fixed values, so an empty text also requires quiet off and drawTrees and scanPackets on.
  const RunSettings plain;
  std::string s;
  if (r.request.help) s += "help ";
  if (r.request.version) s += "version ";
  if (r.request.check) s += "check ";
  if (r.request.configNamed) s += "config=" + r.request.configFile + " ";
  // The flag decides, not the name: a bare --export gives "export= missing=--export", with nothing
  // after the equals sign.
  if (r.request.exporting) s += "export=" + r.request.exportFile + " ";
  if (!r.request.missingValueOf.empty()) s += "missing=" + r.request.missingValueOf + " ";
  if (r.settings.debugLevel != plain.debugLevel) s += "debug=" + std::to_string(r.settings.debugLevel) + " ";
  if (r.settings.quiet) s += "quiet ";
  if (!r.settings.drawTrees) s += "no-reports ";
  if (!r.settings.scanPackets) s += "no-scan ";
  if (!r.request.error.empty()) s += "error: " + r.request.error;
  // Drops the separator after the last field; an error text comes last and adds none.
  if (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The expected texts follow summary's field order, not the order of the arguments: /nodraw -s /Q
// reads "quiet no-reports no-scan". In /D /N the second argument is not taken as the debug value
// but still acts as a switch.
TEST(Switches, EveryForm) {
  const struct {
    std::vector<std::string> args;
    const char *read;
  } cases[] = {
      // Long options, exactly as written.
      {{"--config", "a.cfg"}, "config=a.cfg"},
      {{"--config=a.cfg"}, "config=a.cfg"},
      {{"--export", "-"}, "export=-"},
      {{"--export=out.txt"}, "export=out.txt"},
      {{"--debug", "3"}, "debug=3"},
      {{"--debug=3"}, "debug=3"},
      {{"--check"}, "check"},
      {{"--quiet", "--no-reports", "--no-scan"}, "quiet no-reports no-scan"},
      {{"--help"}, "help"},
      {{"--version"}, "version"},
      {{"--", "--no-scan"}, "no-scan"},
      // Letter switches: / or -, either case, the rest of /N, /S, /Q ignored.
      {{"-c", "a.cfg"}, "config=a.cfg"},
      {{"-ca.cfg"}, "config=a.cfg"},
      {{"/C", "a.cfg"}, "config=a.cfg"},
      {{"/D3"}, "debug=3"},
      {{"-d", "3"}, "debug=3"},
      {{"/D", "/N"}, "no-reports"},
      {{"/Dx"}, ""},
      {{"/nodraw", "-s", "/Q"}, "quiet no-reports no-scan"},
      {{"-h"}, "help"},
      {{"/?"}, "help"},
      {{"-V"}, "version"},
      {{"/v"}, "version"},
      {{"/x", "plain", "-"}, ""},
      // Missing values.
      {{"-c"}, "missing=-c"},
      {{"--config"}, "missing=--config"},
      {{"--config="}, "missing=--config"},
      {{"--export"}, "export= missing=--export"},
      {{"--debug"}, "error: No value after --debug"},
      // Refused.
      {{"--debug=x"}, "error: Unknown option --debug=x"},
      {{"--debug", "-1"}, "error: Unknown option --debug"},
      {{"--Help"}, "error: Unknown option --Help"},
      {{"--QUIET"}, "error: Unknown option --QUIET"},
      {{"--quiet=1"}, "error: Unknown option --quiet=1"},
      {{"--nodraw"}, "error: Unknown option --nodraw"},
      {{"-check"}, "error: Unknown option -check; the long option is --check"},
      {{"/check"}, "error: Unknown option /check; the long option is --check"},
      {{"-config", "a.cfg"}, "error: Unknown option -config; the long option is --config"},
      {{"-config=a.cfg"}, "error: Unknown option -config=a.cfg; the long option is --config"},
      {{"-export", "-"}, "error: Unknown option -export; the long option is --export"},
      {{"-help"}, "error: Unknown option -help; the long option is --help"},
      {{"/Version"}, "error: Unknown option /Version; the long option is --version"},
      {{"-quiet"}, "error: Unknown option -quiet; the long option is --quiet"},
      {{"-no-scan"}, "error: Unknown option -no-scan; the long option is --no-scan"},
      {{"--check", "--export", "-"}, "check export=- error: --check and --export can not be given together"},
      {{"--export=x", "--check"}, "check export=x error: --check and --export can not be given together"},
  };
  for (const auto &c : cases) {
    std::string args;
    // Brackets keep [-c][a.cfg] and [-ca.cfg] apart in a failure message.
    for (const std::string &a : c.args) args += "[" + a + "]";
    EXPECT_EQ(summary(readArgs(c.args)), c.read) << args;
  }
}

}  // namespace
