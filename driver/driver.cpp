#include "driver/driver.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/config.h"
#include "driver/settings.h"
#include "lib/filename.h"
#include "linkdb/database.h"
#include "linkdb/scanner.h"
#include "platform/platform.h"
#include "tree/report.h"

namespace {

const char kVersion[] = "1.06";

// Progress text; flushed at once so that the dots appear as work is done.
void say(const char *text) {
  std::fputs(text, platform::consoleOut());
  std::fflush(platform::consoleOut());
}

// An error: standard error, and the log when withLog is set.
void complain(bool withLog, const char *fmt, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 2, 3)))
#endif
    ;

void complain(bool withLog, const char *fmt, ...) {
  char text[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  std::fputs(text, platform::consoleErr());
  if (withLog && logFile) *logFile << text;
}

bool logAt(int level) { return logFile && debugLevel >= level; }

void readSwitches(int argc, char **argv) {
  for (int i = 1; i < argc; i++) {
    const char *arg = argv[i];
    if (arg[0] != '/' && arg[0] != '-') continue;
    char letter = arg[1];
    if (letter == 'n' || letter == 'N') drawTrees = 0;
    if (letter == 's' || letter == 'S') scanPackets = 0;
    if (letter == 'd' || letter == 'D') {
      int level = readDecimal(arg + 2, nullptr);
      debugLevel = level > 0 ? level : 0;
    }
  }
}

bool sameIgnoringCase(const char *a, const char *b) {
  for (; *a && *b; a++, b++) {
    char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a + 32) : *a;
    char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b + 32) : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

// Opens the configuration; where names are case-sensitive, a file in the
// same directory whose name differs only in letter case will do.
std::FILE *openConfig(const dosStr &name) {
  if (std::FILE *f = std::fopen(name, "rb")) return f;
  dosStr dir(name), file(name);
  dir.justPath();
  file.justFile();
  std::string pattern = std::string(dir) + "*";
  platform::DirSearch search;
  for (bool found = search.first(pattern.c_str(), platform::kArchiveAttribute); found; found = search.next()) {
    if (!sameIgnoringCase(search.name(), file)) continue;
    std::string path = std::string(dir) + search.name();
    if (std::FILE *f = std::fopen(path.c_str(), "rb")) return f;
  }
  return nullptr;
}

int duplicateNumber(int *number) {
  for (int i = 0; i + 1 < areas.count; i++)
    for (int j = i + 1; j < areas.count; j++)
      if (areas[i]->number == areas[j]->number) {
        *number = areas[i]->number;
        return 1;
      }
  return 0;
}

// Opens or creates every area's database and loads it. False when one can
// neither be opened nor created.
bool loadDatabases() {
  for (int i = 0; i < areas.count; i++) {
    Area &area = *areas[i];
    say(".");
    area.links = new tArray<Link>(32);
    std::string name = databaseName(area);
    if (logAt(3)) logFile->put("Deb3: area: %30s  ", area.tag);
    area.dbFile = std::fopen(name.c_str(), "r+b");
    if (area.dbFile) {
      int dropped = loadLinks(area);
      if (logAt(5)) logFile->put("%6d [%3d deleted]", area.links->count, dropped);
      if (logAt(3)) *logFile << "\n";
      std::fseek(area.dbFile, 0, SEEK_SET);
    } else {
      area.dbFile = std::fopen(name.c_str(), "w+b");
      if (!area.dbFile) {
        complain(true, "Can not open file %s\n", name.c_str());
        return false;
      }
      if (logAt(5)) logFile->put("Deb5: new file %s for area: %s\n", name.c_str(), area.tag);
    }
    if (closeAfterLoad) {
      std::fclose(area.dbFile);
      area.dbFile = nullptr;
    }
  }
  return true;
}

// Writes every database back and draws the reports. False when a
// database could not be written.
bool writeDatabases() {
  bool allWritten = true;
  for (int i = 0; i < areas.count; i++) {
    Area &area = *areas[i];
    say(".");
    std::string name = databaseName(area);
    if (closeAfterLoad) {
      area.dbFile = std::fopen(name.c_str(), "r+b");
      if (!area.dbFile) area.dbFile = std::fopen(name.c_str(), "w+b");
    }
    if (area.dbFile && !writeLinks(area)) {
      complain(true, "Can not write file %s\n", name.c_str());
      allWritten = false;
    }
    area.dbFile = nullptr;
    if (logAt(1))
      logFile->put("Deb1: area: %30s  %6d - %3d new, %3d deleted\n", area.tag, area.links->count, area.newCount,
                   area.deletedCount);
    if (drawTrees) draw(area);
  }
  return allWritten;
}

// The areas, their links and trees live until the process ends; they are
// released at exit so that a leak checker sees every block accounted for.
void releaseAreas() {
  for (int i = 0; i < areas.count; i++) {
    Area *area = areas[i];
    delete[] area->tag;
    delete area->root;
    delete area->links;
    if (area->dbFile) std::fclose(area->dbFile);
    delete area;
  }
  areas.count = 0;
}

}  // namespace

void closeLog() {
  delete logFile;
  logFile = nullptr;
}

int runEtrail(int argc, char **argv) {
  platform::atExit(closeLog);
  platform::atExit(releaseAreas);
  platform::raiseOpenFileLimit(200);

  dosStr ownPath(platform::ownPath(argc > 0 ? argv[0] : nullptr).c_str());
  dosStr programFile(ownPath), configName(ownPath), programDir(ownPath);
  programFile.justFile();
  configName.forceExt("CFG");
  programDir.justPath();

  char banner[kPathBufferSize + 64];
  std::snprintf(banner, sizeof banner, "%s - Echotrail v%s\n", static_cast<const char *>(programFile), kVersion);
  say(banner);
  readSwitches(argc, argv);

  cDir inProgramDir(programDir);

  std::FILE *config = openConfig(configName);
  if (!config) {
    complain(false, "Can not open file %s\n", static_cast<const char *>(configName));
    return 1;
  }
  say("Read config file... ");
  readConfig(config);
  std::fclose(config);

  indentWidth--;
  say("OK\nReading database ");
  if (areas.count == 0) {
    complain(false, "No areas defined\n");
    return 2;
  }
  if (logAt(2)) logFile->put("Deb2: %d areas defined\n", areas.count);
  int duplicate = 0;
  if (duplicateNumber(&duplicate)) {
    complain(true, "Duplicate %d area\n", duplicate);
    return 3;
  }
  if (!loadDatabases()) return 4;
  say("OK\n");

  if (scanPackets) scanPacketFiles();

  say("Handling database ");
  bool written = writeDatabases();
  say("OK\n");
  if (logFile) logFile->put("Result: %d records deleted, %d new records\n", totalDeleted, totalNew);
  return written ? 0 : 4;
}
