// The command line: the DOS-style switches and the GNU-style long options.
#ifndef ETRAIL_DRIVER_SWITCHES_H
#define ETRAIL_DRIVER_SWITCHES_H

#include <cstdio>
#include <string>

#include "driver/run.h"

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
  bool check = false;            // --check: report the configuration's mistakes
  bool configNamed = false;      // -c FILE, --config FILE; else looked up
  std::string configFile;
  bool exporting = false;        // --export FILE
  std::string exportFile;        // "-": standard output
  std::string missingValueOf;    // the -c, --config or --export without a file name
  std::string error;             // why the command line is refused; empty: it is not
};

// The grammar of lib/options.h with DOS-style switches: "/" or "-" and a
// letter in either case (/N, /S, /Q, /Dn, /C FILE, /V, /?, -h); long
// options begin with "--" and match exactly. An unknown long option, a
// single-prefix word that spells a long option and --check with --export
// are errors; unknown letters and plain words are ignored.
Request readSwitches(int argc, char **argv, RunSettings &settings);

// The usage text; configName is where the configuration is looked for
// first.
void printUsage(std::FILE *out, const char *configName);

#endif
