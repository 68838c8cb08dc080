/*
 * Turns the command line into run settings and a Request, and prints the usage text. readSwitches
 * has the words split by readOptions according to a fixed grammar, then goes through the items in
 * order, apply carrying out each well-formed option. Problems are not printed here but left in the
 * Request as text, so the caller has to look at error and missingValueOf before acting on the
 * rest.
 */
#include "driver/switches.h"

#include <cstring>

#include "driver/status.h"
#include "lib/options.h"
#include "lib/str.h"

namespace {

// Ties the grammar's rows to the cases in apply: a new option needs an id, a row and a case. Two
// spellings may share an id, as those of help and debug do.
enum Id { kHelp, kVersion, kQuiet, kNoReports, kNoScan, kCheck, kConfig, kExport, kDebug };

const OptionGrammar &grammar() {
  // Static, so that it is built once and the reference returned stays valid after the call. Debug
  // has two rows because its long form requires a value while the letter takes digits.
  static const OptionGrammar g{{
                                   {kHelp, "help", 'h', OptionValue::kNone},
                                   {kHelp, nullptr, '?', OptionValue::kNone},
                                   {kVersion, "version", 'V', OptionValue::kNone},
                                   {kQuiet, "quiet", 'Q', OptionValue::kNone},
                                   {kNoReports, "no-reports", 'N', OptionValue::kNone},
                                   {kNoScan, "no-scan", 'S', OptionValue::kNone},
                                   {kCheck, "check", 0, OptionValue::kNone},
                                   {kConfig, "config", 'c', OptionValue::kRequired},
                                   {kExport, "export", 0, OptionValue::kRequired},
                                   {kDebug, "debug", 0, OptionValue::kRequired},
                                   {kDebug, nullptr, 'D', OptionValue::kDigits},
                               },
                               "-/",
                               true,
                               false};
  return g;
}

bool allDigits(const std::string &text) {
  // The first test is needed: an empty text holds no other character either and would pass as a
  // number.
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

bool isLong(const OptionItem &item) { return item.text.compare(0, 2, "--") == 0; }

// Applies one option; false when its value is not one it takes.
bool apply(const OptionItem &item, RunSettings &settings, Request &request) {
  // Settings of the run go to settings, all else to request. When an option with a value is
  // repeated, the last one holds.
  switch (item.form->id) {
    case kHelp: request.help = true; break;
    case kVersion: request.version = true; break;
    case kQuiet: settings.quiet = true; break;
    case kNoReports: settings.drawTrees = false; break;
    case kNoScan: settings.scanPackets = false; break;
    case kCheck: request.check = true; break;
    case kConfig:
      request.configNamed = true;
      request.configFile = item.value;
      break;
    case kExport:
      request.exporting = true;
      request.exportFile = item.value;
      break;
    case kDebug:
      // The long form takes a number only; /Dn keeps its old reading, in
      // which what is no number is level 0.
      if (isLong(item) && !allDigits(item.value)) return false;
      {
        int level = readDecimal(item.value.c_str(), nullptr);
        settings.debugLevel = level > 0 ? level : 0;
      }
      break;
  }
  return true;
}

}  // namespace

Request readSwitches(int argc, char **argv, RunSettings &settings) {
  Request request;
  for (const OptionItem &item : readOptions(argc, argv, grammar())) {
    // The first error ends the reading and is the one reported. Options before it have already
    // changed settings. A missing file name does not stop the loop.
    if (!request.error.empty()) break;
    switch (item.kind) {
      case OptionItem::kWord:
        break;
      case OptionItem::kUnknown:
        // Unknown DOS-style letters are ignored, as they always were.
        if (isLong(item)) request.error = optionError(item);
        break;
      case OptionItem::kSpelledLong:
        request.error = optionError(item);
        break;
      case OptionItem::kMissingValue:
        // Only the first missing file name is kept. "--config=" is cut at the '=' to "--config";
        // without a '=' find gives npos and the whole text stays. The short form can only be -c,
        // as export has no letter.
        if (item.form->id == kConfig || item.form->id == kExport) {
          if (request.missingValueOf.empty())
            request.missingValueOf = isLong(item) ? item.text.substr(0, item.text.find('=')) : "-c";
          // Set even without a file name, so that the clash with --check below is still noticed.
          if (item.form->id == kExport) request.exporting = true;
        } else {
          request.error = "No value after " + item.text;
        }
        break;
      case OptionItem::kOption:
        // Reached with false only by a long --debug whose value is not all digits, such as
        // --debug=3a.
        if (!apply(item, settings, request)) request.error = "Unknown option " + item.text;
        break;
    }
  }
  // Tested after the loop, since the two may come in either order; an earlier error keeps
  // precedence.
  if (request.error.empty() && request.check && request.exporting)
    request.error = "--check and --export can not be given together";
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
      "  /Dn, /D n, --debug n, --debug=n\n"
      "                       write log entries of the debug levels 1 to n\n"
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
      "Switches begin with / or - and take letters in either case; long options\n"
      "begin with -- and are matched exactly, letter case included. A long\n"
      "option written with one - or / (-check) is refused. --check and --export\n"
      "can not be given together.\n"
      "\n",
      out);
#ifdef _WIN32
  // Spelled as the platform's shell writes it. It is printed as an argument of %s, never as a
  // format, so its percent signs come out as they are.
  const char *variable = "%ETRAIL_CONFIG%";
#else
  const char *variable = "$ETRAIL_CONFIG";
#endif
  std::fprintf(out, "Without -c the configuration is %s,\nelse the file that %s names", configName, variable);
  // The sentence is left open until here, so that the installed configuration can be named where
  // there is one; the full stop follows in the next text.
  if (kInstalledConfig) std::fprintf(out, ", else %s", kInstalledConfig);
  std::fputs(
      ".\nThe databases, reports and relative file names lie in the configuration's\n"
      "directory, or in its WorkDir.\n\n",
      out);
  std::fputs(statusUsage().c_str(), out);
  std::fflush(out);
}
