// Every form of etrail-map's command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map/map_options.h"

namespace {

// Checks how a command line is read by turning the outcome into one short text and comparing it
// with a table. summary() hands the arguments to readOptions and writes down only the settings
// that depart from the defaults, so one changed by mistake shows as extra text. An error replaces
// the whole text, so nothing else is compared beside it.
std::string summary(std::vector<std::string> args) {
  args.insert(args.begin(), "etrail-map");
  std::vector<char *> argv;
  // The pointers lead into the strings of args, so args must not grow or move after this loop.
  for (std::string &a : args) argv.push_back(&a[0]);
  const Options o = readOptions(static_cast<int>(argv.size()), argv.data()), plain;
  if (!o.error.empty()) return "error: " + o.error;
  std::string s;
  if (o.dir != plain.dir) s += "dir=" + o.dir + " ";
  if (o.days != plain.days) s += "days=" + std::to_string(o.days) + " ";
  for (const std::string &k : o.areaKeys) s += "area=" + k + " ";
  if (o.jobs != plain.jobs) s += "jobs=" + std::to_string(o.jobs) + " ";
  if (!o.pictures) s += "no-pictures ";
  if (o.times) s += "times ";
  if (o.help) s += "help ";
  if (o.version) s += "version ";
  // Exports go in brackets so that an empty name still shows: the arguments -, e and an empty one
  // give [-][e][].
  for (const std::string &e : o.exports) s += "[" + e + "]";
  // Settings end with a space and exports do not, so a line without exports, such as -h, needs its
  // last space cut.
  if (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(MapOptions, EveryForm) {
  // Both edges of --jobs stand here: 0 and 999 are taken, 1000 and -1 refused. Area keys come out
  // in upper case, t as T.
  const struct {
    std::vector<std::string> args;
    const char *read;
  } cases[] = {
      {{"-o", "out", "e"}, "dir=out [e]"},
      {{"-oout", "e"}, "dir=out [e]"},
      {{"--days", "3", "e"}, "days=3 [e]"},
      {{"--days=3", "e"}, "days=3 [e]"},
      {{"--area", "t", "--area=Echo", "e"}, "area=T area=ECHO [e]"},
      {{"--jobs", "0", "e"}, "jobs=0 [e]"},
      {{"--jobs=999", "e"}, "jobs=999 [e]"},
      {{"--no-pictures", "--times", "e"}, "no-pictures times [e]"},
      {{"-h"}, "help"},
      {{"--help"}, "help"},
      {{"-V"}, "version"},
      {{"--version"}, "version"},
      {{"-", "e", ""}, "[-][e][]"},
      {{"--", "-o", "--days"}, "[-o][--days]"},
      // Refused.
      {{"-o"}, "error: No value after -o"},
      {{"--days"}, "error: No value after --days"},
      {{"--days=", "e"}, "error: No value after --days"},
      {{"--days", "x", "e"}, "error: --days needs a number of days, not x"},
      {{"--jobs", "1000", "e"}, "error: --jobs needs a number of threads, not 1000"},
      {{"--jobs=-1", "e"}, "error: --jobs needs a number of threads, not -1"},
      {{"--Days", "3", "e"}, "error: Unknown option --Days"},
      {{"--times=1", "e"}, "error: Unknown option --times=1"},
      {{"-days", "3", "e"}, "error: Unknown option -days; the long option is --days"},
      {{"-area=T", "e"}, "error: Unknown option -area=T; the long option is --area"},
      {{"-help"}, "error: Unknown option -help; the long option is --help"},
      {{"-version"}, "error: Unknown option -version; the long option is --version"},
      {{"-v"}, "error: Unknown option -v"},
      {{"-hx"}, "error: Unknown option -hx"},
      {{"-", "-"}, "error: Standard input (-) can be named once only"},
      {{}, "error: No export named"},
  };
  for (const auto &c : cases) {
    std::string args;
    for (const std::string &a : c.args) args += "[" + a + "]";
    EXPECT_EQ(summary(c.args), c.read) << args;
  }
}

}  // namespace
