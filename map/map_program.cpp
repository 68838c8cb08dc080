#include "map/map_program.h"

#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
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
#include "map/text_out.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/program_runner.h"

namespace {

const char kVersion[] = "1.06";
constexpr std::size_t kBatchBytes = 32 << 20;

class Clock {
 public:
  explicit Clock(bool on) : on_(on), start_(std::chrono::steady_clock::now()) {}
  void phase(const char *name) {
    auto now = std::chrono::steady_clock::now();
    if (on_)
      std::fprintf(stderr, "%s: %.3f s\n", name, std::chrono::duration<double>(now - start_).count());
    start_ = now;
  }
  // The seconds since the last phase or lap, which then begins again.
  double lap() {
    auto now = std::chrono::steady_clock::now();
    double seconds = std::chrono::duration<double>(now - start_).count();
    start_ = now;
    return seconds;
  }
  // A phase whose laps add up to seconds.
  void phase(const char *name, double seconds) {
    if (on_) std::fprintf(stderr, "%s: %.3f s\n", name, seconds);
    start_ = std::chrono::steady_clock::now();
  }

 private:
  bool on_;
  std::chrono::steady_clock::time_point start_;
};

// What one run of the map works with.
struct MapRun {
  const Options &options;
  platform::FileSystem &files;
  platform::ProgramRunner &runner;
  unsigned threads;
};

// Reads every export; the unusable ones are left out. The worst outcome.
int readAll(const MapRun &r, std::vector<Export> &usable) {
  const Options &o = r.options;
  std::vector<Export> exports(o.exports.size());
  std::vector<std::vector<std::string>> messages(o.exports.size());
  std::vector<ReadOutcome> outcomes(o.exports.size());
  parallelFor(exports.size(), r.threads,
              [&](std::size_t i) { outcomes[i] = readExportFile(r.files, o.exports[i], exports[i], messages[i]); });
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

// The time the map's pictures may still take, shared by its threads.
class PictureBudget {
 public:
  explicit PictureBudget(double seconds) : left_(seconds) {}
  // The seconds one picture may take now; 0 when the budget is spent.
  double take() {
    std::lock_guard<std::mutex> hold(lock_);
    return std::min<double>(kLayoutSeconds, left_);
  }
  void spend(double seconds) {
    std::lock_guard<std::mutex> hold(lock_);
    left_ = std::max(0.0, left_ - seconds);
  }

 private:
  std::mutex lock_;
  double left_;
};

// The picture of one area, when it can be had.
void drawArea(const MapRun &r, AreaFiles &a, const std::string &dot, PictureBudget &budget,
              std::atomic<bool> &dotMissing) {
  if (!r.options.pictures) {
    a.noPicture = "etrail-map was run with --no-pictures";
    return;
  }
  if (a.area->links.size() > kMaxLayoutLinks) {
    a.noPicture = "the area has " + std::to_string(a.area->links.size()) + " links, more than the " +
                  std::to_string(kMaxLayoutLinks) + " that are laid out";
    return;
  }
  if (dotMissing) {
    a.noPicture = kNoDot;
    return;
  }
  double seconds = budget.take();
  if (seconds <= 0) {
    a.noPicture = "the " + std::to_string(kPicturesSeconds) + " seconds of the map's pictures were spent";
    return;
  }
  bool missing = false;
  std::string why;
  auto start = std::chrono::steady_clock::now();
  bool drawn = layOut(r.runner, dot, a.area->links.size() > kQuickLayoutLinks, seconds, a.svg, why, missing);
  budget.spend(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  if (drawn) return;
  a.svg.clear();
  if (missing) dotMissing = true;
  a.noPicture = missing ? kNoDot : why;
}

// One area's files: drawn and written, then its analysis let go but for
// the counts the index shows. False with why when a file could not be
// written.
bool writeArea(const MapRun &r, const Map &map, AreaFiles &a, const MapFacts &facts, PictureBudget &budget,
               std::atomic<bool> &dotMissing, std::string &why) {
  const std::string &dir = r.options.dir;
  for (const SystemInfo &s : a.analysis.systems) a.names.push_back(systemName(s));
  std::string dot;
  TextOut dotOut([&dot](const std::string &block) {
    dot += block;
    return true;
  });
  bool small = a.area->links.size() <= kMaxLayoutLinks;
  bool ok = writeFileIn(r.files, dir, areaFileName(a, ".dot"),
                        [&](TextOut &out) {
                          writeDot(out, a);
                          if (small) writeDot(dotOut, a);
                        },
                        why);
  dotOut.finish();
  if (ok) drawArea(r, a, dot, budget, dotMissing);
  std::string().swap(dot);
  if (ok && !a.svg.empty()) {
    ok = writeFileIn(r.files, dir, areaFileName(a, ".svg"), [&](TextOut &out) { out << a.svg; }, why);
    if (!ok) a.svg.clear();
  }
  ok = ok && writeFileIn(r.files, dir, areaFileName(a, ".json"), [&](TextOut &out) { writeJson(out, map, a, facts); }, why);
  ok = ok && writeFileIn(r.files, dir, areaFileName(a, ".html"), [&](TextOut &out) { writeAreaPage(out, map, a, facts); },
                         why);
  a.written = ok;
  a.systemCount = a.analysis.systems.size();
  a.stoppedCount = a.analysis.stopped.size();
  a.hasPicture = ok && !a.svg.empty();
  a.analysis = AreaAnalysis();
  std::vector<std::string>().swap(a.names);
  std::string().swap(a.svg);
  return ok;
}

// "YYYY-MM-DD HH:MM:SS UTC" of the file system's clock.
std::string mapTime(platform::FileSystem &files) {
  std::time_t now = files.now();
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
  return text;
}

int writeMap(const MapRun &r, const Map &map, Clock &clock) {
  const Options &o = r.options;
  std::string why;
  if (!makeMapDirectory(r.files, o.dir, why)) {
    std::fputs(quoted(why.substr(0, why.size() - 1)).c_str(), stderr);
    std::fputs("\n", stderr);
    return kMapCannotWrite;
  }
  std::vector<AreaFiles> areas(map.areas.size());
  for (std::size_t i = 0; i < areas.size(); i++) areas[i].area = &map.areas[i];
  assignStems(areas);
  const MapFacts facts{o.days, mapTime(r.files)};
  PictureBudget budget(kPicturesSeconds);
  std::atomic<bool> dotMissing{false};
  std::vector<std::string> reasons(areas.size());
  // Areas a batch at a time, each analysed and then written: the analyses
  // held at once are those of one batch. A batch has as many areas as
  // there are threads, and more while their analyses stay within
  // kBatchBytes: small areas in batches of a few each leave the threads
  // waiting for the slowest of each.
  double analysing = 0, writing = 0;
  clock.lap();
  for (std::size_t from = 0, count = 0; from < areas.size(); from += count) {
    std::size_t bytes = 0;
    for (count = 0; from + count < areas.size(); count++) {
      bytes += analysisBytes(*areas[from + count].area);
      if (count >= std::max(1u, r.threads) && bytes > kBatchBytes) break;
    }
    parallelFor(count, r.threads, [&](std::size_t i) {
      AreaFiles &a = areas[from + i];
      a.analysis = analyseArea(map, *a.area, facts.stoppedDays);
    });
    analysing += clock.lap();
    parallelFor(count, r.threads,
                [&](std::size_t i) { writeArea(r, map, areas[from + i], facts, budget, dotMissing, reasons[from + i]); });
    writing += clock.lap();
  }
  clock.phase("analysis", analysing);
  clock.phase("pages and pictures", writing);
  int status = kMapDone;
  std::set<std::string> kept;
  for (const AreaFiles &a : areas) {
    for (const char *extension : {".dot", ".svg", ".json", ".html"}) kept.insert(areaFileName(a, extension));
    if (a.written) continue;
    std::fprintf(stderr, "Can not write the files of area %s in %s: %s\n", a.area->tag.c_str(), quoted(o.dir).c_str(),
                 reasons[static_cast<std::size_t>(&a - areas.data())].c_str());
    status = kMapCannotWrite;
  }
  if (!writeFileIn(r.files, o.dir, "index.html", [&](TextOut &out) { writeIndexPage(out, map, areas, facts); }, why)) {
    std::fprintf(stderr, "Can not write file %s/index.html: %s\n", quoted(o.dir).c_str(), why.c_str());
    status = kMapCannotWrite;
  } else if (o.areaKeys.empty()) {
    // Only a map of every area knows which areas are gone.
    removeOtherAreaFiles(r.files, o.dir, kept);
  }
  return status;
}

int run(int argc, char **argv, platform::FileSystem &files, platform::ProgramRunner &runner) {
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
  const MapRun r{o, files, runner, threads};
  Clock clock(o.times);
  std::vector<Export> exports;
  int readStatus = readAll(r, exports);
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
  int writeStatus = writeMap(r, map, clock);
  return writeStatus ? writeStatus : areaMissing ? kMapNoArea : readStatus;
}

}  // namespace

int runMap(int argc, char **argv, platform::FileSystem &files, platform::ProgramRunner &runner) {
  try {
    return run(argc, argv, files, runner);
  } catch (const std::bad_alloc &) {
    std::fputs("Not enough memory\n", stderr);
    return kMapNoMemory;
  } catch (const std::length_error &) {
    // A size beyond what can be held is memory too.
    std::fputs("Not enough memory\n", stderr);
    return kMapNoMemory;
  }
}

int runMap(int argc, char **argv) {
  return runMap(argc, argv, platform::systemFileSystem(), platform::systemProgramRunner());
}
