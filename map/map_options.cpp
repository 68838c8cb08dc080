/*
 * Turns the command line into an Options, or into the reason for refusing it. The general option
 * reader splits the words by a static grammar; each option found is then applied by its id, and
 * other words are gathered as exports. Failures travel in the error field alone, so a caller has
 * to look at it before using the rest.
 */
#include "map/map_options.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "lib/options.h"
#include "map/merge.h"
#include "platform/platform.h"

namespace {

enum Id { kDir, kDays, kArea, kJobs, kNoPictures, kTimes, kHelp, kVersion };

const OptionGrammar &grammar() {
  static const OptionGrammar g{{
      {kDir, nullptr, 'o', OptionValue::kRequired},
      {kDays, "days", 0, OptionValue::kRequired},
      {kArea, "area", 0, OptionValue::kRequired},
      {kJobs, "jobs", 0, OptionValue::kRequired},
      {kNoPictures, "no-pictures", 0, OptionValue::kNone},
      {kTimes, "times", 0, OptionValue::kNone},
      {kHelp, "help", 'h', OptionValue::kNone},
      {kVersion, "version", 'V', OptionValue::kNone},
  }};
  return g;
}

// At most three digits pass, so 999 is the largest count and atoi cannot overflow; a sign or a
// blank is refused. On failure jobs keeps its value.
bool readJobs(const std::string &text, unsigned &jobs) {
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  jobs = static_cast<unsigned>(std::atoi(text.c_str()));
  return true;
}

// A number that does not parse sets only error, which readOptions looks at after each item. Given
// twice, -o, --days and --jobs keep the last value, while --area adds up.
void apply(const OptionItem &item, Options &o) {
  const std::string &v = item.value;
  switch (item.form->id) {
    case kDir: o.dir = v; break;
    case kDays:
      if (!readDays(v.c_str(), o.days)) o.error = "--days needs a number of days, not " + v;
      break;
    case kArea:
      // Key and tag are added together so that one index means the same area in both lists: the
      // message about a key without an area finds its tag that way.
      o.areaKeys.push_back(areaKey(v));
      o.areaTags.push_back(v);
      break;
    case kJobs:
      if (!readJobs(v, o.jobs)) o.error = "--jobs needs a number of threads, not " + v;
      break;
    case kNoPictures: o.pictures = false; break;
    case kTimes: o.times = true; break;
    case kHelp: o.help = true; break;
    case kVersion: o.version = true; break;
  }
}

}  // namespace

// With 0 usable cores this gives 1, with 64 it gives 16.
unsigned Options::defaultJobs() { return std::max(1u, std::min(16u, platform::usableCores())); }

// The defaults of 7 days and 16 threads are spelled out in the text, so changing them elsewhere
// means changing them here too.
void usage(std::FILE *out) {
  std::fputs(
      "Usage: etrail-map [-o DIR] [--days N] [--area TAG]... [--no-pictures] EXPORT...\n"
      "Merges the exports of etrail --export (- for standard input) into one map per\n"
      "echo area and writes into DIR (default: the current directory) per area\n"
      "area-TAG.dot, .svg, .json and .html, and index.html.\n"
      "\n"
      "  -o DIR, -oDIR   the directory of the map; made when missing\n"
      "  --days N        a feed is stopped when last seen more than N days before\n"
      "                  the area's newest day (default 7)\n"
      "  --area TAG      only this area (again for more); letter case aside\n"
      "  --jobs N        threads for the work, at most 999 (default: the cores,\n"
      "                  at most 16; 0 or 1: all on the program's own thread)\n"
      "  --no-pictures   no SVG pictures: tables and DOT only\n"
      "  --times         the time of each phase on standard error\n"
      "  -h, --help      print this text\n"
      "  -V, --version   print the version\n"
      "Long options take their value as --opt VALUE or --opt=VALUE and are\n"
      "matched exactly, letter case included; one written with a single -\n"
      "(-days) is refused. After -- every word names an export.\n"
      "Pictures are drawn by Graphviz's dot program when it is installed.\n"
      "\n"
      "Exit status: 0 done; 1 usage; 2 an export that cannot be used (the map is\n"
      "made from the others); 3 lines of exports refused (the map is made\n"
      "without them); 4 DIR or a file in it cannot be written; 5 an --area that\n"
      "matches no area of the exports (the map is made of the others); 8 not\n"
      "enough memory.\n",
      out);
}

bool readDays(const char *text, std::uint32_t &days) {
  // The empty text needs its own test, as its span and length are both 0 and would match. Six
  // digits keep the value within 999999.
  if (!*text || std::strspn(text, "0123456789") != std::strlen(text) || std::strlen(text) > 6) return false;
  days = static_cast<std::uint32_t>(std::atoi(text));
  return true;
}

Options readOptions(int argc, char **argv) {
  Options o;
  bool stdinNamed = false;
  for (const OptionItem &item : readOptions(argc, argv, grammar())) {
    switch (item.kind) {
      case OptionItem::kWord:
        // Tested before stdinNamed is updated; the other way round the first - would already be
        // refused.
        if (item.text == "-" && stdinNamed) o.error = "Standard input (-) can be named once only";
        stdinNamed |= item.text == "-";
        o.exports.push_back(item.text);
        break;
      case OptionItem::kUnknown:
      case OptionItem::kSpelledLong:
        o.error = optionError(item);
        break;
      case OptionItem::kMissingValue:
        o.error = "No value after " + item.text;
        break;
      case OptionItem::kOption:
        apply(item, o);
        break;
    }
    // Returning at once keeps a later item from overwriting the first error.
    if (!o.error.empty()) return o;
  }
  if (o.exports.empty() && !o.help && !o.version) o.error = "No export named";
  return o;
}
