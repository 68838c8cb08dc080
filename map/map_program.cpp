#include "map/map_program.h"

#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "lib/parallel.h"
#include "map/analysis.h"
#include "map/export_reader.h"
#include "map/layout.h"
#include "map/map_options.h"
#include "map/merge.h"
#include "map/output_files.h"
#include "map/pages.h"

namespace {

const char kVersion[] = "1.06";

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
  const unsigned threads = o.jobs;
  Clock clock(o.times);
  std::vector<Export> exports;
  int readStatus = readAll(o, threads, exports);
  clock.phase("read");
  Map map = mergeExports(exports, o.areaKeys, threads);
  std::vector<Export>().swap(exports);
  clock.phase("merge");
  bool areaMissing = false;
  for (std::size_t i = 0; i < o.areaKeys.size(); i++)
    if (std::none_of(map.areas.begin(), map.areas.end(), [&](const MapArea &a) { return a.key == o.areaKeys[i]; })) {
      std::fprintf(stderr, "No area %s in the exports\n", o.areaTags[i].c_str());
      areaMissing = true;
    }
  int writeStatus = writeMap(o, threads, map, clock);
  return writeStatus ? writeStatus : areaMissing ? kMapNoArea : readStatus;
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
