#include "map/map_program.h"

#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "lib/parallel.h"
#include "map/analysis.h"
#include "map/export_reader.h"
#include "map/layout.h"
#include "map/merge.h"
#include "map/output_files.h"
#include "map/pages.h"

namespace {

const char kVersion[] = "1.06";

struct Options {
  std::string dir = ".";
  std::uint32_t days = 7;
  std::vector<std::string> areaKeys;
  std::vector<std::string> exports;
  bool pictures = true;
  bool times = false;
  bool help = false, version = false;
  std::string error;
};

void usage(std::FILE *out) {
  std::fputs(
      "Usage: etrail-map [-o DIR] [--days N] [--area TAG]... [--no-pictures] EXPORT...\n"
      "Merges the exports of etrail --export (- for standard input) into one map per\n"
      "echo area and writes into DIR (default: the current directory) per area\n"
      "area-TAG.dot, .svg, .json and .html, and index.html.\n"
      "\n"
      "  -o DIR          the directory of the map; made when missing\n"
      "  --days N        a feed is stopped when last seen more than N days before\n"
      "                  the area's newest day (default 7)\n"
      "  --area TAG      only this area (again for more); letter case aside\n"
      "  --no-pictures   no SVG pictures: tables and DOT only\n"
      "  --times         the time of each phase on standard error\n"
      "  -h, --help      print this text;  --version  print the version\n"
      "Pictures are drawn by Graphviz's dot program when it is installed.\n"
      "\n"
      "Exit status: 0 done; 1 usage; 2 an export that cannot be used (the map is\n"
      "made from the others); 3 lines of exports refused (the map is made\n"
      "without them); 4 DIR or a file in it cannot be written; 8 not enough\n"
      "memory.\n",
      out);
}

bool readDays(const char *text, std::uint32_t &days) {
  if (!*text || std::strspn(text, "0123456789") != std::strlen(text) || std::strlen(text) > 6) return false;
  days = static_cast<std::uint32_t>(std::atoi(text));
  return true;
}

Options readOptions(int argc, char **argv) {
  Options o;
  bool onlyFiles = false, stdinNamed = false;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    auto value = [&](const char *option) -> const char * {
      if (i + 1 < argc) return argv[++i];
      o.error = std::string("No value after ") + option;
      return nullptr;
    };
    if (onlyFiles || arg == "-" || arg.empty() || arg[0] != '-') {
      if (arg == "-" && stdinNamed) o.error = "Standard input (-) can be named once only";
      stdinNamed |= arg == "-";
      o.exports.push_back(arg);
    } else if (arg == "--") {
      onlyFiles = true;
    } else if (arg == "-o") {
      if (const char *v = value("-o")) o.dir = v;
    } else if (arg == "--days") {
      const char *v = value("--days");
      if (v && !readDays(v, o.days)) o.error = "--days needs a number of days, not " + std::string(v);
    } else if (arg == "--area") {
      if (const char *v = value("--area")) o.areaKeys.push_back(areaKey(v));
    } else if (arg == "--no-pictures") {
      o.pictures = false;
    } else if (arg == "--times") {
      o.times = true;
    } else if (arg == "-h" || arg == "--help") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else {
      o.error = "Unknown option " + arg;
    }
    if (!o.error.empty()) return o;
  }
  if (o.exports.empty() && !o.help && !o.version) o.error = "No export named";
  return o;
}

class Clock {
 public:
  explicit Clock(bool on) : on_(on), start_(std::chrono::steady_clock::now()) {}
  void phase(const char *name) {
    auto now = std::chrono::steady_clock::now();
    if (on_)
      std::fprintf(stderr, "%s: %.3f s\n", name, std::chrono::duration<double>(now - start_).count());
    start_ = now;
  }

 private:
  bool on_;
  std::chrono::steady_clock::time_point start_;
};

// Reads every export; the unusable ones are left out. The worst outcome.
int readAll(const Options &o, unsigned threads, std::vector<Export> &usable) {
  std::vector<Export> exports(o.exports.size());
  std::vector<std::vector<std::string>> messages(o.exports.size());
  std::vector<ReadOutcome> outcomes(o.exports.size());
  parallelFor(exports.size(), threads,
                  [&](std::size_t i) { outcomes[i] = readExportFile(o.exports[i], exports[i], messages[i]); });
  int status = kMapDone;
  for (std::size_t i = 0; i < exports.size(); i++) {
    for (const std::string &m : messages[i]) std::fprintf(stderr, "%s\n", m.c_str());
    if (outcomes[i] == ReadOutcome::kUnusable) {
      status = kMapUnusable;
      continue;
    }
    if (outcomes[i] == ReadOutcome::kRefused && status == kMapDone) status = kMapRefused;
    usable.push_back(std::move(exports[i]));
  }
  return status;
}

// The picture of one area, when it can be had.
void drawArea(const Options &o, AreaFiles &a, bool &dotMissing) {
  if (!o.pictures) {
    a.noPicture = "etrail-map was run with --no-pictures";
    return;
  }
  if (a.area->links.size() > kMaxLayoutLinks) {
    a.noPicture = "the area has " + std::to_string(a.area->links.size()) + " links, more than the " +
                  std::to_string(kMaxLayoutLinks) + " that are laid out";
    return;
  }
  const std::string fresh = o.dir + "/." + areaFileName(a, ".svg") + ".new";
  bool missing = false;
  std::string why;
  if (!dotMissing && layOut(o.dir + "/" + areaFileName(a, ".dot"), fresh, a.area->links.size() > kQuickLayoutLinks, why, missing) && readWhole(fresh, a.svg) &&
      std::rename(fresh.c_str(), (o.dir + "/" + areaFileName(a, ".svg")).c_str()) == 0)
    return;
  a.svg.clear();
  std::remove(fresh.c_str());
  if (missing) dotMissing = true;
  a.noPicture = dotMissing ? "Graphviz's dot program was not found" : why.empty() ? "dot gave no picture" : why;
}

int writeMap(const Options &o, unsigned threads, const Map &map, Clock &clock) {
  if (!makeDirectory(o.dir)) {
    std::fprintf(stderr, "Can not make directory %s\n", o.dir.c_str());
    return kMapCannotWrite;
  }
  std::vector<AreaFiles> areas(map.areas.size());
  parallelFor(areas.size(), threads, [&](std::size_t i) {
    areas[i].area = &map.areas[i];
    areas[i].analysis = analyseArea(map, map.areas[i], o.days);
  });
  assignStems(areas);
  clock.phase("analysis");
  std::vector<char> failed(areas.size(), 0);
  bool dotMissing = false;
  parallelFor(areas.size(), threads, [&](std::size_t i) {
    AreaFiles &a = areas[i];
    failed[i] = !writeFileIn(o.dir, areaFileName(a, ".dot"), dotText(a));
    bool missing = dotMissing;
    if (!failed[i]) drawArea(o, a, missing);
    if (missing) dotMissing = true;
    failed[i] |= !writeFileIn(o.dir, areaFileName(a, ".json"), jsonText(map, a, o.days));
    failed[i] |= !writeFileIn(o.dir, areaFileName(a, ".html"), areaPage(map, a, o.days));
  });
  int status = kMapDone;
  for (std::size_t i = 0; i < areas.size(); i++)
    if (failed[i]) {
      std::fprintf(stderr, "Can not write the files of area %s in %s\n", areas[i].area->tag.c_str(), o.dir.c_str());
      status = kMapCannotWrite;
    }
  if (!writeFileIn(o.dir, "index.html", indexPage(map, areas, o.days))) {
    std::fprintf(stderr, "Can not write file %s/index.html\n", o.dir.c_str());
    status = kMapCannotWrite;
  }
  clock.phase("pages and pictures");
  return status;
}

int run(int argc, char **argv) {
  Options o = readOptions(argc, argv);
  if (!o.error.empty()) {
    std::fprintf(stderr, "%s\n", o.error.c_str());
    usage(stderr);
    return kMapUsage;
  }
  if (o.help) {
    usage(stdout);
    return kMapDone;
  }
  if (o.version) {
    std::printf("etrail-map - Echotrail v%s\n", kVersion);
    return kMapDone;
  }
#ifdef __GLIBC__
  // Each thread's heap grows in large steps: growing it takes a lock of the
  // whole process, and small steps keep the readers waiting on each other.
  mallopt(M_TOP_PAD, 64 << 20);
#endif
  unsigned threads = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
  Clock clock(o.times);
  std::vector<Export> exports;
  int readStatus = readAll(o, threads, exports);
  clock.phase("read");
  Map map = mergeExports(exports, o.areaKeys, threads);
  std::vector<Export>().swap(exports);
  clock.phase("merge");
  int writeStatus = writeMap(o, threads, map, clock);
  return writeStatus ? writeStatus : readStatus;
}

}  // namespace

int runMap(int argc, char **argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc &) {
    std::fputs("Not enough memory\n", stderr);
    return kMapNoMemory;
  }
}
