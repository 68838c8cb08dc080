// The command line: the DOS-style switches and the GNU-style long options.
#ifndef ETRAIL_DRIVER_SWITCHES_H
#define ETRAIL_DRIVER_SWITCHES_H

#include <cstdio>
#include <string>

#include "linkdb/run.h"

// The configuration an installed copy reads when none lies beside it;
// null where programs are not installed under a prefix (Windows).
#ifdef _WIN32
constexpr const char *kInstalledConfig = nullptr;
#else
#ifndef ETRAIL_SYSCONFDIR
#define ETRAIL_SYSCONFDIR "/usr/local/etc"
#endif
constexpr const char *kInstalledConfig = ETRAIL_SYSCONFDIR "/etrail/etrail.cfg";
#endif

// What the command line asks for beyond the run's settings.
struct Request {
  bool help = false;
  bool version = false;
  bool check = false;                // --check: report the configuration's mistakes
  const char *configFile = nullptr;  // -c FILE, --config FILE; null: looked up
  bool configFileMissing = false;    // -c, --config or --export as the last argument
  const char *configOption = "-c";   // which of them
  const char *exportFile = nullptr;  // --export FILE; "-": standard output; "": no FILE
  std::string unknown;               // the first unknown "--" option; empty: none
};

// Switches begin with "/" or "-" and are known by their first letter, in
// either case; the help, version and configuration switches by their
// whole text. Long options begin with "--" and are known by their whole
// text; one that is none of them is unknown. Anything else is ignored.
Request readSwitches(int argc, char **argv, RunSettings &settings);

// The usage text; configName is where the configuration is looked for
// first.
void printUsage(std::FILE *out, const char *configName);

#endif
