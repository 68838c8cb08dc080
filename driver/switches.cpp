/*
 * Turns the command line into run settings and a Request. readSwitches walks the arguments once:
 * those that begin with "--" go to readLongOption, except help and version, and the rest are
 * matched by whole text first and then by their letter. Both functions move the shared index past
 * a value they take, so that it is not read again as a switch. Nothing is reported here: a missing
 * file name or an unknown option is noted in the Request for the caller.
 */
#include "driver/switches.h"

#include <cstring>
#include <initializer_list>

#include "lib/str.h"
#include "platform/ascii.h"

namespace {

bool isAny(const char *arg, std::initializer_list<const char *> forms) {
  for (const char *form : forms)
    if (ascii::equal(arg, form)) return true;
  return false;
}

// The value of "--name=VALUE", or null when arg is not of that form.
const char *valueOf(const char *arg, const char *name) {
  // arg[length] is read only after the prefix has matched, so it is at worst the terminator. For
  // "--config=a.cfg" and "--config" the length is 8, arg[8] is '=' and the value starts at arg +
  // 9. "--config=" gives an empty string, not null.
  std::size_t length = std::strlen(name);
  return std::strncmp(arg, name, length) == 0 && arg[length] == '=' ? arg + length + 1 : nullptr;
}

// The first test turns down the empty string, whose span and length are both 0. "12x" fails
// because the span is 2 and the length 3.
bool allDigits(const char *text) { return *text && std::strspn(text, "0123456789") == std::strlen(text); }

// A long option; false when it is none of them. i moves past the value
// of "--config FILE".
bool readLongOption(int argc, char **argv, int &i, RunSettings &settings, Request &request) {
  const char *arg = argv[i];
  // A bare "--" is accepted and does nothing; the arguments after it are still read as switches.
  if (std::strcmp(arg, "--") == 0) return true;
  if (isAny(arg, {"--help"})) {
    request.help = true;
  } else if (isAny(arg, {"--version"})) {
    request.version = true;
  } else if (std::strcmp(arg, "--quiet") == 0) {
    settings.quiet = true;
  } else if (std::strcmp(arg, "--no-reports") == 0) {
    settings.drawTrees = false;
  } else if (std::strcmp(arg, "--no-scan") == 0) {
    settings.scanPackets = false;
  } else if (std::strcmp(arg, "--check") == 0) {
    request.check = true;
  } else if (std::strcmp(arg, "--config") == 0) {
    request.configOption = "--config";
    // The next argument is taken whatever it looks like, even when it begins with "-". i is the
    // caller's loop index, so the increment skips the value there too.
    if (i + 1 < argc)
      request.configFile = argv[++i];
    else
      request.configFileMissing = true;
  } else if (const char *file = valueOf(arg, "--config")) {
    request.configFile = file;
  } else if (std::strcmp(arg, "--export") == 0) {
    request.configOption = "--export";
    // An empty string, not null, records that --export was given without a file; an empty argument
    // counts the same. "-" is not empty and passes as a target.
    request.exportFile = i + 1 < argc ? argv[++i] : "";
    request.configFileMissing = !*request.exportFile;
  } else if (const char *file = valueOf(arg, "--export")) {
    request.configOption = "--export";
    request.exportFile = file;
    request.configFileMissing = !*file;
  } else if (const char *level = valueOf(arg, "--debug")) {
    // A sign, a letter or no value at all makes the whole option unknown, whereas /D below turns a
    // negative level into 0.
    if (!allDigits(level)) return false;
    settings.debugLevel = readDecimal(level, nullptr);
  } else {
    return false;
  }
  return true;
}

}  // namespace

Request readSwitches(int argc, char **argv, RunSettings &settings) {
  Request request;
  for (int i = 1; i < argc; i++) {
    const char *arg = argv[i];
    // --help and --version are let through to the tests below, which take them together with their
    // short forms.
    if (arg[0] == '-' && arg[1] == '-' && !isAny(arg, {"--help", "--version"})) {
      // The call stands first in the condition so that each long option is carried out, even after
      // an unknown one; only the first unknown is kept.
      if (!readLongOption(argc, argv, i, settings, request) && request.unknown.empty()) request.unknown = arg;
      continue;
    }
    // Stray words are skipped without notice. File names that belong to a switch never get here,
    // as the index has moved past them.
    if (arg[0] != '/' && arg[0] != '-') continue;
    if (isAny(arg, {"-h", "--help", "/?", "-?"})) {
      request.help = true;
      continue;
    }
    if (isAny(arg, {"--version", "/V", "-V"})) {
      request.version = true;
      continue;
    }
    if (isAny(arg, {"-c", "/C"})) {
      if (i + 1 < argc)
        request.configFile = argv[++i];
      else
        request.configFileMissing = true;
      continue;
    }
    // Only this letter counts, so "/N" and "-nothing" do the same. A lone "-" has the terminator
    // here and matches none of the letters.
    char letter = ascii::lower(arg[1]);
    if (letter == 'n') settings.drawTrees = false;
    if (letter == 's') settings.scanPackets = false;
    if (letter == 'q') settings.quiet = true;
    if (letter == 'd') {
      // The number starts right behind the letter: "/D3" gives level 3.
      int level = readDecimal(arg + 2, nullptr);
      settings.debugLevel = level > 0 ? level : 0;
    }
  }
  return request;
}

void printUsage(std::FILE *out, const char *configName) {
  std::fputs(
      "Usage: etrail [switches]\n"
      "Reads the mail packets of PktPath, keeps per area the links that their PATH\n"
      "lines show, and draws per area the tree of systems that feed the root.\n"
      "\n"
      "  /N, --no-reports     draw no reports\n"
      "  /S, --no-scan        scan no packets: only age the databases and redraw\n"
      "                       the reports\n"
      "  /Dn, --debug=n       write log entries of the debug levels 1 to n\n"
      "  /Q, --quiet          no progress text (errors still go to standard error\n"
      "                       and the log)\n"
      "  -c FILE, --config FILE, --config=FILE\n"
      "                       read the configuration from FILE\n"
      "  --check              report every configuration line that the run would\n"
      "                       ignore or take otherwise than written, as FILE:LINE:\n"
      "                       text; reads no packet and writes nothing; exit status\n"
      "                       0 when nothing is found, 1 otherwise\n"
      "  --export FILE, --export=FILE\n"
      "                       write every area's stored links as text to FILE (-:\n"
      "                       standard output) for etrail-map; reads no packet and\n"
      "                       writes nothing else\n"
      "  /V, -V, --version    print the version and end\n"
      "  /?, -h, --help       print this text and end\n"
      "Switches begin with / or - and take letters in either case.\n"
      "\n",
      out);
  // The text is printed in pieces because the places searched are known only here; the installed
  // one is null on Windows and must not reach %s.
  std::fprintf(out, "Without -c the configuration is %s,\nelse the file that $ETRAIL_CONFIG names", configName);
  if (kInstalledConfig) std::fprintf(out, ", else %s", kInstalledConfig);
  std::fputs(
      ".\nThe databases, reports and relative file names lie in the configuration's\n"
      "directory, or in its WorkDir.\n\n",
      out);
  std::fputs(
      "Exit status: 0 done; 1 configuration file missing, its name too long, its\n"
      "directory or WorkDir not enterable, an unknown option, or --check found\n"
      "something; 2 no areas defined; 3 duplicate area number; 4 a database that\n"
      "cannot be opened, created, read or written, or a PktPath that cannot be\n"
      "read; 5 another run busy in the same directory; 6 the lock of the\n"
      "directory not to be taken; 7 Inbound Yes without a valid Address; 8 not\n"
      "enough memory; 9 an internal error.\n",
      out);
  std::fflush(out);
}
