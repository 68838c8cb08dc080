#include "driver/driver.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "driver/config.h"
#include "driver/directory_lock.h"
#include "driver/out_of_memory.h"
#include "driver/packet_killer.h"
#include "lib/filename.h"
#include "linkdb/database.h"
#include "linkdb/run.h"
#include "linkdb/scanner.h"
#include "platform/ascii.h"
#include "platform/platform.h"
#include "tree/report.h"
#include "tree/tree_builder.h"

namespace {

const char kVersion[] = "1.06";

// What the command line asks for beyond the run's settings.
struct Request {
  bool help = false;
  bool version = false;
  const char *configFile = nullptr;  // -c FILE; null: beside the program
  bool configFileMissing = false;    // -c as the last argument
};

bool isAny(const char *arg, std::initializer_list<const char *> forms) {
  for (const char *form : forms)
    if (ascii::equal(arg, form)) return true;
  return false;
}

// Switches begin with "/" or "-" and are known by their first letter, in
// either case; the help, version and configuration options are known by
// their whole text. Anything else is ignored.
Request readSwitches(int argc, char **argv, RunSettings &settings) {
  Request request;
  for (int i = 1; i < argc; i++) {
    const char *arg = argv[i];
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
    char letter = ascii::lower(arg[1]);
    if (letter == 'n') settings.drawTrees = 0;
    if (letter == 's') settings.scanPackets = 0;
    if (letter == 'q') settings.quiet = 1;
    if (letter == 'd') {
      int level = readDecimal(arg + 2, nullptr);
      settings.debugLevel = level > 0 ? level : 0;
    }
  }
  return request;
}

void printUsage(const char *configName) {
  std::FILE *out = platform::consoleOut();
  std::fputs(
      "Usage: etrail [switches]\n"
      "Reads the mail packets of PktPath, keeps per area the links that their PATH\n"
      "lines show, and draws per area the tree of systems that feed the root.\n"
      "\n"
      "  /N          draw no reports\n"
      "  /S          scan no packets: only age the databases and redraw the reports\n"
      "  /Dn         write log entries of the debug levels 1 to n\n"
      "  /Q          quiet: no progress text (errors still go to standard error\n"
      "              and the log)\n"
      "  -c FILE     read the configuration from FILE and keep the databases,\n"
      "              reports and relative file names in FILE's directory\n"
      "  /V          print the version and end (also -V, --version)\n"
      "  /?          print this text and end (also -h, --help, -?)\n"
      "Switches begin with / or - and take letters in either case.\n"
      "\n",
      out);
  std::fprintf(out, "Without -c the configuration is %s,\nand the run's files lie beside it.\n\n", configName);
  std::fputs(
      "Exit status: 0 done, 1 configuration file missing, its name too long or\n"
      "its directory not enterable, 2 no areas defined, 3 duplicate area number,\n"
      "4 a database that cannot be opened, created, read or written, 5 another run\n"
      "busy in the same directory, 6 the lock of the directory not to be taken,\n"
      "8 not enough memory.\n",
      out);
  std::fflush(out);
}

// Opens the configuration; where names are case-sensitive, a file in the
// same directory whose name differs only in letter case will do.
std::unique_ptr<platform::File> openConfig(platform::FileSystem &files, const dosStr &name) {
  if (std::unique_ptr<platform::File> f = files.open(static_cast<const char *>(name), "rb")) return f;
  dosStr dir(name), file(name);
  dir.justPath();
  file.justFile();
  std::vector<std::string> names;
  files.list(std::string(dir) + "*", names);
  for (const std::string &found : names) {
    if (!ascii::equal(found.c_str(), file)) continue;
    if (std::unique_ptr<platform::File> f = files.open(std::string(dir) + found, "rb")) return f;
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

// Opens or creates every area's database and loads it. False when one can
// neither be opened nor created.
bool loadDatabases(Run &run) {
  for (int i = 0; i < run.areas.count; i++) {
    Area &area = *run.areas[i];
    run.say(".");
    area.links.reset(new tArray<Link>(32));
    std::string name = databaseName(area);
    if (run.logAt(3)) run.logFile->put("Deb3: area: %30s  ", area.tag);
    area.dbFile = run.files.open(name, "r+b");
    if (area.dbFile) {
      int dropped = 0;
      area.unread = !loadLinks(area, run.today, dropped);
      if (run.logAt(5)) run.logFile->put("%6d [%3d deleted]", area.links->count, dropped);
      if (run.logAt(3)) *run.logFile << "\n";
      if (area.unread) run.complain(true, "Can not read file %s\n", name.c_str());
      area.dbFile->seek(0, SEEK_SET);
    } else {
      area.dbFile = run.files.open(name, "w+b");
      if (!area.dbFile) {
        run.complain(true, "Can not open file %s\n", name.c_str());
        return false;
      }
      if (run.logAt(3)) *run.logFile << "\n";
      if (run.logAt(5)) run.logFile->put("Deb5: new file %s for area: %s\n", name.c_str(), area.tag);
    }
    if (run.settings.closeAfterLoad) area.dbFile.reset();
  }
  return true;
}

// Writes every database back and draws the reports. False when a
// database could not be written. The trees are built and drawn on the
// builder's thread while the files are written here; an area whose
// database was not read whole is neither written nor drawn.
bool writeDatabases(Run &run) {
  std::unique_ptr<TreeBuilder> trees;
  if (run.settings.drawTrees) trees.reset(new TreeBuilder(run));
  int queued = 0;  // areas before this one are queued, when they are drawn
  bool allWritten = true;
  for (int i = 0; i < run.areas.count; i++) {
    Area &area = *run.areas[i];
    for (; trees && queued <= i + 1 && queued < run.areas.count; queued++)
      if (!run.areas[queued]->unread) trees->queue(*run.areas[queued]);
    run.say(".");
    std::string name = databaseName(area);
    if (area.unread) {
      // Written back, the part read would replace the whole database.
      area.dbFile.reset();
      allWritten = false;
      continue;
    }
    // The links go to a new file that replaces the database: the old one
    // need not be open again, with Files or without.
    if (!writeLinks(area, run.files)) {
      run.complain(true, "Can not write file %s\n", name.c_str());
      allWritten = false;
    }
    area.dbFile.reset();
    if (run.logAt(1))
      run.logFile->put("Deb1: area: %30s  %6d - %3d new, %3d deleted\n", area.tag, area.links->count, area.newCount,
                       area.deletedCount);
    if (trees) {
      placeLinks(run, area, trees->take());
      writeReport(run, area, [&trees](platform::File &file) { return trees->writeLines(file); });
      trees->skipLines();
    }
  }
  return allWritten;
}

int runIn(Run &run, int argc, char **argv, const std::string &programPath) {
  platform::FileSystem &files = run.files;
  platform::raiseOpenFileLimit(200);

  dosStr programFile(programPath.c_str()), configName(programPath.c_str());
  programFile.justFile();
  configName.forceExt("CFG");

  char banner[kPathBufferSize + 64];
  std::snprintf(banner, sizeof banner, "%s - Echotrail v%s\n", static_cast<const char *>(programFile), kVersion);
  Request request = readSwitches(argc, argv, run.settings);
  if (request.help) {
    printUsage(configName);
    return 0;
  }
  if (request.version) {
    std::fputs(banner, platform::consoleOut());
    std::fflush(platform::consoleOut());
    return 0;
  }
  run.say(banner);
  if (request.configFileMissing) {
    run.complain(false, "No file name after -c\n");
    return 1;
  }
  if (request.configFile) {
    configName = request.configFile;
    configName.fullPath();
  }
  // Written here rather than by complain(): a name may outgrow its buffer.
  if (!configName.fitsPathBuffer()) {
    std::fprintf(platform::consoleErr(), "Path too long: %s\n", static_cast<const char *>(configName));
    return 1;
  }
  // The run's own directory: the configuration's.
  dosStr runDir(configName);
  runDir.justPath();
  cDir inRunDir(runDir);
  if (!inRunDir.valid()) {
    std::fprintf(platform::consoleErr(), "Can not change to directory %s\n", static_cast<const char *>(runDir));
    return 1;
  }
  std::unique_ptr<platform::File> config = openConfig(files, configName);
  if (!config) {
    run.complain(false, "Can not open file %s\n", static_cast<const char *>(configName));
    return 1;
  }
  run.say("Read config file... ");
  readConfig(*config, run);
  config.reset();
  // Once the configuration is closed: the lock costs no descriptor it needed.
  if (int status = lockRunDirectory(run, static_cast<const char *>(runDir))) return status;

  run.settings.indentWidth--;
  run.say("OK\nReading database ");
  if (run.areas.count == 0) {
    run.complain(false, "No areas defined\n");
    return 2;
  }
  if (run.logAt(2)) run.logFile->put("Deb2: %d areas defined\n", run.areas.count);
  int duplicate = 0;
  if (duplicateNumber(run.areas, &duplicate)) {
    run.complain(true, "Duplicate %d area\n", duplicate);
    return 3;
  }
  if (!loadDatabases(run)) return 4;
  run.say("OK\n");

  if (run.settings.scanPackets) scanPacketFiles(run);

  run.say("Handling database ");
  bool written = writeDatabases(run);
  run.say("OK\n");
  if (written) killPackets(run);
  if (run.logFile) run.logFile->put("Result: %d records deleted, %d new records\n", run.totalDeleted(), run.totalNew());
  return written ? 0 : 4;
}

}  // namespace

int runEtrail(int argc, char **argv, platform::FileSystem &files, const std::string &programPath) {
  Run run(files);
  return withMemoryWatched(run, [&] { return runIn(run, argc, argv, programPath); });
}

int runEtrail(int argc, char **argv) {
  return runEtrail(argc, argv, platform::systemFileSystem(), platform::ownPath(argc > 0 ? argv[0] : nullptr));
}
