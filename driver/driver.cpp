#include "driver/driver.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "alerts/alert_run.h"
#include "driver/config.h"
#include "driver/config_check.h"
#include "driver/directory_lock.h"
#include "driver/export.h"
#include "driver/out_of_memory.h"
#include "driver/packet_killer.h"
#include "driver/status.h"
#include "driver/switches.h"
#include "driver/write_back.h"
#include "lib/filename.h"
#include "lib/parallel.h"
#include "linkdb/database.h"
#include "linkdb/loop_file.h"
#include "driver/run.h"
#include "driver/packet_scan.h"
#include "platform/ascii.h"
#include "platform/platform.h"

namespace {

const char kVersion[] = "1.06";


// Opens the configuration; where names are case-sensitive, a file in the
// same directory whose name differs only in letter case will do, and name
// becomes the one opened.
std::unique_ptr<platform::File> openConfig(platform::FileSystem &files, dosStr &name) {
  if (std::unique_ptr<platform::File> f = files.open(static_cast<const char *>(name), "rb")) return f;
  dosStr dir(name), file(name);
  dir.justPath();
  file.justFile();
  std::vector<std::string> names;
  files.list(std::string(dir) + "*", names);
  for (const std::string &found : names) {
    if (!ascii::equal(found.c_str(), file)) continue;
    if (std::unique_ptr<platform::File> f = files.open(std::string(dir) + found, "rb")) {
      name = (std::string(dir) + found).c_str();
      return f;
    }
  }
  return nullptr;
}

// The number of the first area, in configuration order, that another
// area shares. Sorted rather than compared pairwise: a hub may carry
// hundreds of thousands of areas.
bool duplicateNumber(const tArray<Area> &areas, int *number) {
  std::vector<std::pair<std::int32_t, int>> byNumber;
  byNumber.reserve(static_cast<std::size_t>(areas.count));
  for (int i = 0; i < areas.count; i++) byNumber.emplace_back(areas[i]->number, i);
  std::sort(byNumber.begin(), byNumber.end());
  int first = -1;
  for (std::size_t i = 1; i < byNumber.size(); i++)
    if (byNumber[i].first == byNumber[i - 1].first && (first < 0 || byNumber[i - 1].second < first))
      first = byNumber[i - 1].second;
  if (first < 0) return false;
  *number = areas[first]->number;
  return true;
}

// What opening an area's files found, told once its links are read.
struct Opening {
  enum Database { kOpened, kCreated, kFailed } database = kFailed;
  bool loopsRead = true;
  bool unread = false;  // of an opened database
  int dropped = 0;
};

// Reads the area's loops file, then opens its database or creates it;
// says nothing, so that the areas' reading may overlap. False when the
// database can neither be opened nor created.
bool openArea(Run &run, Area &area, Opening &opening) {
  area.links.clear();
  // Before the database is open: the loops file takes no descriptor
  // that the open databases need.
  opening.loopsRead = loadLoops(area, run.files, run.today);
  std::string name = databaseName(area);
  area.dbFile = run.files.open(name, "r+b");
  opening.database = Opening::kOpened;
  if (!area.dbFile) {
    area.dbFile = run.files.open(name, "w+b");
    opening.database = area.dbFile ? Opening::kCreated : Opening::kFailed;
  }
  // Read in blocks of its own, then held open to the writing back: a
  // stream buffer beside each would be held all the while for nothing.
  if (area.dbFile) area.dbFile->unbuffered();
  return area.dbFile != nullptr;
}

// What reading the area said when the areas were read one after another.
void tellOpening(Run &run, Area &area, const Opening &opening) {
  std::string name = databaseName(area);
  run.say(".");
  if (run.logAt(3)) run.logFile->put("Deb3: area: %30s  ", area.tag.c_str());
  if (!opening.loopsRead) run.complain(true, "Can not read file %s\n", loopFileName(area).c_str());
  if (opening.database == Opening::kOpened) {
    if (run.logAt(5)) run.logFile->put("%6d [%3d deleted]", static_cast<int>(area.links.size()), opening.dropped);
    if (run.logAt(3)) *run.logFile << "\n";
    if (opening.unread) run.complain(true, "Can not read file %s\n", name.c_str());
  } else if (opening.database == Opening::kCreated) {
    if (run.logAt(3)) *run.logFile << "\n";
    if (run.logAt(5)) run.logFile->put("Deb5: new file %s for area: %s\n", name.c_str(), area.tag.c_str());
  } else {
    run.complain(true, "Can not open file %s\n", name.c_str());
  }
}

// Opens or creates every area's database and loads it: the files opened
// in area order, the databases read on threads, then what each area's
// reading says, in area order. With Files each area is done before the
// next is opened, as the node may allow few open files. False when a
// database can neither be opened nor created; the areas after it are
// not touched.
bool loadDatabases(Run &run, unsigned threads) {
  int count = run.areas.count;
  std::vector<Opening> openings(static_cast<std::size_t>(count));
  for (int first = 0; first < count;) {
    int end = run.settings.closeAfterLoad ? first + 1 : count;
    int opened = first;
    while (opened < end && openArea(run, *run.areas[opened], openings[static_cast<std::size_t>(opened)])) opened++;
    // A run that stops at a database it cannot open reads the ones before
    // it on its own thread: it may stand at the limit of open files.
    bool stopping = opened < end;
    parallelFor(static_cast<std::size_t>(opened - first), stopping ? 0 : threads, [&](std::size_t i) {
      int at = first + static_cast<int>(i);
      Opening &opening = openings[static_cast<std::size_t>(at)];
      if (opening.database == Opening::kOpened) opening.unread = !loadLinks(*run.areas[at], run.today, opening.dropped);
    });
    for (int at = first; at < opened; at++) {
      Area &area = *run.areas[at];
      const Opening &opening = openings[static_cast<std::size_t>(at)];
      tellOpening(run, area, opening);
      area.unread = opening.unread;
      if (opening.database == Opening::kOpened) area.dbFile->seek(0, SEEK_SET);
      if (run.settings.closeAfterLoad) area.dbFile.reset();
    }
    if (stopping) {
      tellOpening(run, *run.areas[opened], openings[static_cast<std::size_t>(opened)]);
      return false;
    }
    first = end;
  }
  return true;
}

// The alerts of a run whose configuration names where they go; none
// without an Address to send them from, which is said.
std::unique_ptr<AlertRun> alertsOf(Run &run, const ConfigReading &reading) {
  if (!reading.alerts.on()) return nullptr;
  if (!reading.addressGiven) {
    run.complain(true, "Alerts need a valid Address\n");
    return nullptr;
  }
  AlertSettings settings = reading.alerts;
  settings.zone = reading.zone;
  return std::unique_ptr<AlertRun>(new AlertRun(run.files, run.areas, run.settings.defaultRoot, run.today, run.voice(), settings));
}

// The configuration of a run without -c: beside the program (any letter
// case), else the file that $ETRAIL_CONFIG names, else the installed one.
// name becomes the one opened, or tells what was looked for.
std::unique_ptr<platform::File> lookUpConfig(platform::FileSystem &files, dosStr &name, std::string &lookedFor) {
  if (std::unique_ptr<platform::File> f = openConfig(files, name)) return f;
  lookedFor = static_cast<const char *>(name);
  const char *fromEnvironment = std::getenv("ETRAIL_CONFIG");
  bool named = fromEnvironment && *fromEnvironment;
  if (!named && !kInstalledConfig) {
    lookedFor += " (ETRAIL_CONFIG is not set)";
    return nullptr;
  }
  dosStr other(named ? fromEnvironment : kInstalledConfig);
  other.fullPath();
  lookedFor += std::string(", nor ") + static_cast<const char *>(other) +
               (named ? " (named by ETRAIL_CONFIG)" : " (ETRAIL_CONFIG is not set)");
  if (!other.fitsPathBuffer()) return nullptr;
  std::unique_ptr<platform::File> f = files.open(static_cast<const char *>(other), "rb");
  if (f) name = other;
  return f;
}

// Run as root, a directory on path that is another user's link where
// others can write is not entered: the run writes nothing. True when
// refused.
bool refusesLinkOnPath(Run &run, const std::string &path) {
  std::string link = platform::refusedLinkOnPath(path);
  if (link.empty()) return false;
  run.complain(false, "%s", platform::notFollowingMessage(link).c_str());
  return true;
}

// What one invocation has made ready for its mode.
struct Invocation {
  Run &run;
  const Methods &methods;
  const ConfigReading &reading;
  std::string configName;
  std::string configDir;  // the current directory: the configuration's
  std::string exportName;
};

// --check: the findings on standard output; kDone when there is none.
Status checkOnly(Invocation &in) {
  const ConfigReading &reading = in.reading;
  RunDirectory dir;
  dir.name = reading.workDir.empty() ? in.configDir : reading.workDir;
  std::unique_ptr<cDir> inWorkDir;
  if (!reading.workDir.empty()) dir.refusedLink = platform::refusedLinkOnPath(reading.workDir);
  if (!reading.workDir.empty() && dir.refusedLink.empty()) {
    inWorkDir.reset(new cDir(reading.workDir.c_str()));
    dir.entered = inWorkDir->valid();
  }
  if (dir.refusedLink.empty() && dir.entered) {
    dir.owner = platform::otherOwnerOf(".");
    std::string reason;
    if (!platform::mayWriteIn(".", reason)) dir.notWritable = reason;
  }
  std::vector<ConfigFinding> findings = checkConfig(reading, in.run, dir);
  printFindings(platform::consoleOut(), in.configName, findings);
  return findings.empty() ? Status::kDone : Status::kUsage;
}

// The messages of the configuration's bad lines, for a run that stops
// before it opens its log.
void writeConfigMessages(const ConfigReading &reading) {
  for (const ConfigReading::Step &step : reading.steps)
    if (!step.log) std::fputs(step.text.c_str(), platform::consoleErr());
}

Status exportOnly(Invocation &in) {
  writeConfigMessages(in.reading);
  return writeExport(in.run, in.reading, in.exportName);
}

// Before the lock is taken and anything is written: files made as root in
// the FidoNet user's directory would lock that user's later runs out of
// their own lock, databases and reports; an Inbound run without an address
// cannot end its PATHs.
Status mayTakeLock(Invocation &in, const std::string &runDir) {
  Run &run = in.run;
  std::string owner = platform::otherOwnerOf(".");
  if (!owner.empty()) {
    run.complain(false, "%s belongs to %s: run etrail as %s, not as root\n", runDir.c_str(), owner.c_str(),
                 owner.c_str());
    return Status::kOtherUsersDirectory;
  }
  if (in.reading.inboundWithoutAddress(run.settings, run.areas)) {
    run.say("Read config file... ");
    writeConfigMessages(in.reading);
    run.complain(false, "Inbound needs a valid Address\n");
    return Status::kNoAddress;
  }
  return Status::kDone;
}

// The run itself, in its directory, holding its lock.
Status scanAndWrite(Invocation &in) {
  Run &run = in.run;
  const Methods &methods = in.methods;
  run.say("Read config file... ");
  applyConfig(in.reading, run);

  run.say("OK\n");
  if (run.areas.count == 0) {
    run.complain(false, "No areas defined\n");
    return Status::kNoAreas;
  }
  if (run.logAt(2)) run.logFile->put("Deb2: %d areas defined\n", run.areas.count);
  int duplicate = 0;
  if (duplicateNumber(run.areas, &duplicate)) {
    run.complain(true, "Duplicate %d area\n", duplicate);
    return Status::kDuplicateArea;
  }
  // Said once the databases are about to be read, so that an earlier
  // stop's message stands on a line of its own.
  unsigned threads = methods.threads == kThreadsAsCoresAllow ? defaultScanThreads() : methods.threads;
  run.say("Reading database ");
  if (!loadDatabases(run, threads)) return Status::kDatabase;
  run.say("OK\n");

  std::unique_ptr<AlertRun> alerts = alertsOf(run, in.reading);
  if (alerts) run.loopsSeen.reset(new LoopRecorder);
  // A scan that could not read the packet directory did not happen:
  // written back, the databases would only age.
  if (run.settings.scanPackets && !scanPackets(run, threads, methods.merge)) return Status::kDatabase;
  // Before the trees consume the links.
  if (alerts) alerts->findEvents(run.loopsSeen.get());

  run.say("Handling database ");
  bool written = writeDatabases(run, methods.tree, threads);
  run.say("OK\n");
  // Untold, the loops of this run's packets are told when they are read again.
  bool told = !alerts || alerts->tell();
  if (written && told) killPackets(run);
  if (in.reading.alerts.on() && !in.reading.addressGiven) told = false;
  if (run.logFile) run.logFile->put("Result: %d records deleted, %d new records\n", run.totalDeleted(), run.totalNew());
  return written ? (told ? Status::kDone : Status::kAlertsUntold) : Status::kDatabase;
}

// The three things etrail does, each after reading its configuration, and
// what each needs beyond it.
struct Mode {
  bool workDir;  // its WorkDir entered, when the configuration names one
  bool lock;     // the run's directory locked (mayTakeLock first)
  Status (*act)(Invocation &in);
};
const Mode kCheck{false, false, checkOnly};
const Mode kExport{true, false, exportOnly};
const Mode kRun{true, true, scanAndWrite};

const Mode &modeOf(const Request &request) { return request.check ? kCheck : request.exporting ? kExport : kRun; }

Status runIn(Run &run, int argc, char **argv, const std::string &programPath, const Methods &methods) {
  platform::FileSystem &files = run.files;
  platform::raiseOpenFileLimit(200);

  dosStr programFile(programPath.c_str()), configName(programPath.c_str());
  programFile.justFile();
  configName.forceExt("CFG");

  char banner[kPathBufferSize + 64];
  std::snprintf(banner, sizeof banner, "%s - Echotrail v%s\n", static_cast<const char *>(programFile), kVersion);
  Request request = readSwitches(argc, argv, run.settings);
  if (!request.error.empty()) {
    std::fprintf(platform::consoleErr(), "%s\n", request.error.c_str());
    printUsage(platform::consoleErr(), configName);
    return Status::kUsage;
  }
  if (request.help) {
    printUsage(platform::consoleOut(), configName);
    return Status::kDone;
  }
  if (request.version) {
    std::fputs(banner, platform::consoleOut());
    std::fflush(platform::consoleOut());
    return Status::kDone;
  }
  const Mode &mode = modeOf(request);
  // An export may go to standard output: nothing else goes there.
  if (request.exporting) run.settings.quiet = true;
  if (!request.check) run.say(banner);
  if (!request.missingValueOf.empty()) {
    run.complain(false, "No file name after %s\n", request.missingValueOf.c_str());
    return Status::kUsage;
  }
  if (request.configNamed) {
    configName = request.configFile.c_str();
    configName.fullPath();
  }
  // Named from where etrail was started, before it changes directory.
  dosStr exportName(request.exporting ? request.exportFile.c_str() : "-");
  if (std::string(exportName) != "-") exportName.fullPath();
  // Written here rather than by complain(): a name may outgrow its buffer.
  if (!configName.fitsPathBuffer()) {
    std::fprintf(platform::consoleErr(), "Path too long: %s\n", static_cast<const char *>(configName));
    return Status::kUsage;
  }
  if (!exportName.fitsPathBuffer()) {
    std::fprintf(platform::consoleErr(), "Path too long: %s\n", static_cast<const char *>(exportName));
    return Status::kUsage;
  }
  std::string lookedFor;
  std::unique_ptr<platform::File> config = request.configNamed
                                               ? files.open(static_cast<const char *>(configName), "rb")
                                               : lookUpConfig(files, configName, lookedFor);
  if (!config) {
    if (lookedFor.empty())
      std::fprintf(platform::consoleErr(), "Can not open file %s\n", static_cast<const char *>(configName));
    else
      std::fprintf(platform::consoleErr(), "Can not open file %s; name the configuration with -c FILE\n",
                   lookedFor.c_str());
    return Status::kUsage;
  }
  ConfigReading reading = readConfigFile(*config, run.settings, run.areas);
  config.reset();

  // The configuration's directory; relative names in it, a relative
  // WorkDir among them, are taken from there.
  dosStr configDir(configName);
  configDir.justPath();
  if (refusesLinkOnPath(run, static_cast<const char *>(configDir))) return Status::kDatabase;
  cDir inConfigDir(configDir);
  if (!inConfigDir.valid()) {
    std::fprintf(platform::consoleErr(), "Can not change to directory %s\n", static_cast<const char *>(configDir));
    return Status::kUsage;
  }
  Invocation in{run,
                methods,
                reading,
                static_cast<const char *>(configName),
                std::string(configDir),
                static_cast<const char *>(exportName)};
  // The run's own directory: WorkDir, or the configuration's.
  std::unique_ptr<cDir> inWorkDir;
  if (mode.workDir && !reading.workDir.empty()) {
    if (refusesLinkOnPath(run, reading.workDir)) return Status::kDatabase;
    inWorkDir.reset(new cDir(reading.workDir.c_str()));
    if (!inWorkDir->valid()) {
      run.complain(false, "Can not change to directory %s\n", reading.workDir.c_str());
      return Status::kUsage;
    }
  }
  if (mode.lock) {
    std::string runDir = reading.workDir.empty() ? in.configDir : reading.workDir;
    if (Status refused = mayTakeLock(in, runDir); refused != Status::kDone) return refused;
    // Once the configuration is closed, and before anything is written:
    // the lock costs no descriptor the run needs.
    if (Status locked = lockRunDirectory(run, runDir); locked != Status::kDone) return locked;
  }
  return mode.act(in);
}

}  // namespace

Methods productMethods() { return Methods{indexedMerge(), indexedTree()}; }

int runEtrail(int argc, char **argv, platform::FileSystem &files, const std::string &programPath,
              const Methods &methods) {
  Run run(files);
  return exitCode(withMemoryWatched(run, [&] { return runIn(run, argc, argv, programPath, methods); }));
}

int runEtrail(int argc, char **argv) {
  return runEtrail(argc, argv, platform::systemFileSystem(), platform::ownPath(argc > 0 ? argv[0] : nullptr));
}
