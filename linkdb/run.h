// Run: the state of one invocation, built by the driver and passed by
// reference to loading, scanning, harvesting, writing back and drawing.
#ifndef ETRAIL_LINKDB_RUN_H
#define ETRAIL_LINKDB_RUN_H

#include <memory>
#include <string>
#include <vector>

#include "lib/array.h"
#include "lib/charset.h"
#include "lib/date.h"
#include "lib/log.h"
#include "linkdb/area.h"
#include "linkdb/loops.h"
#include "platform/file_system.h"

// The switches and the configuration's settings, with their defaults.
struct RunSettings {
  int debugLevel = 0;                 // /D: "DebN: " log entries for N up to it
  bool quiet = false;                 // /Q: no banner or progress text
  bool drawTrees = true;              // /N clears it
  bool scanPackets = true;            // /S clears it
  std::string packetDir;              // PktPath
  bool killPackets = false;           // KillPkt
  bool inbound = false;               // Inbound: PATHs end with the area's root or the Address
  bool renameBadPackets = false;      // BadPkt Rename: a rejected NAME.pkt becomes NAME.bad
  bool bundles = false;               // Bundles: the packets inside mail bundles are read too
  bool closeAfterLoad = false;        // Files
  int shift = 3;                      // Shift: columns per tree level, the branch character included
  NetNode defaultRoot;                // Address; root of areas without their own
  Charset charset = Charset::kCp437;  // Charset: of the reports and the log
  bool graph = false;                 // Graph: a Graphviz picture "%d.dot" beside each report
  bool loops = false;                 // Loops: the log names the loops that PATHs show
};

class Run {
 public:
  // today is the day of files' clock.
  explicit Run(platform::FileSystem &files);
  Run(const Run &) = delete;
  Run &operator=(const Run &) = delete;

  // First, so that it goes last: the lock on the run's directory is held
  // until everything else of the run is closed.
  std::unique_ptr<platform::DirectoryLock> directoryLock;
  platform::FileSystem &files;  // every file and the clock of the run
  RunSettings settings;
  kDate today;
  std::unique_ptr<Log> logFile;  // null: no log
  tArray<Area> areas{32};        // owned, in configuration order

  // A packet read whole, to be deleted (KillPkt) once the run's databases
  // are safely written, if it is still the file that was read.
  struct PacketRead {
    std::string path;
    platform::FileIdentity identity;
  };
  std::vector<PacketRead> packetsRead;

  // Set before the scan when something beyond the log needs the loops
  // that the PATHs show (the alerts): the scan records them here.
  std::unique_ptr<LoopRecorder> loopsSeen;

  // Progress text on standard output, flushed at once so that the dots
  // appear as the work is done; nothing when quiet.
  void say(const char *text) const;

  // A log is open and the debug level is at least level.
  bool logAt(int level) const { return logFile && settings.debugLevel >= level; }

  // An error message: standard error, and the log when withLog is set and
  // a log is open, as it is (Log::putAsGiven): the names in it are the
  // file system's.
  void complain(bool withLog, const char *fmt, ...) const
#ifdef __GNUC__
      __attribute__((format(printf, 3, 4)))
#endif
      ;

  // The counts of the "Result: " line: sums over the areas.
  int totalDeleted() const;
  int totalNew() const;
};

#endif
