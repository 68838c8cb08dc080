// Run: the state of one invocation, built by the driver: its lock, its
// settings, its log and areas, and the packets that KillPkt deletes.
#ifndef ETRAIL_DRIVER_RUN_H
#define ETRAIL_DRIVER_RUN_H

#include <memory>
#include <string>
#include <vector>

#include "lib/array.h"
#include "lib/date.h"
#include "lib/log.h"
#include "lib/voice.h"
#include "linkdb/area.h"
#include "linkdb/loops.h"
#include "linkdb/packet_read.h"
#include "linkdb/run_settings.h"
#include "platform/file_system.h"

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

  // The packets read whole, to be deleted (KillPkt) once the run's
  // databases are safely written.
  std::vector<PacketRead> packetsRead;

  // Set before the scan when something beyond the log needs the loops
  // that the PATHs show (the alerts): the scan records them here.
  std::unique_ptr<LoopRecorder> loopsSeen;

  // Where the run speaks: its console and its log at its debug level.
  Voice voice() const { return Voice(logFile.get(), settings.debugLevel, settings.quiet); }

  // Progress text on standard output, flushed at once so that the dots
  // appear as the work is done; nothing when quiet.
  void say(const char *text) const;

  // A log is open and the debug level is at least level.
  bool logAt(int level) const { return voice().logAt(level); }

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
