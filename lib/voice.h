// Voice: where a step of the run speaks. Progress on standard output
// (nothing when quiet), errors on standard error and in the log.
#ifndef ETRAIL_LIB_VOICE_H
#define ETRAIL_LIB_VOICE_H

#include <string>

#include "lib/log.h"

class Voice {
 public:
  // log: null for none; it must outlive the voice.
  Voice(Log *log, int debugLevel, bool quiet) : log_(log), debugLevel_(debugLevel), quiet_(quiet) {}

  Log *log() const { return log_; }

  // A log is open and the debug level is at least level.
  bool logAt(int level) const { return log_ && debugLevel_ >= level; }

  // Progress text, flushed at once so that the dots appear as the work
  // is done.
  void say(const char *text) const;

  // An error message: standard error, and the log when withLog is set and
  // a log is open, as it is (Log::putAsGiven): the names in it are the
  // file system's.
  void complain(bool withLog, const char *fmt, ...) const
#ifdef __GNUC__
      __attribute__((format(printf, 3, 4)))
#endif
      ;
  void complainText(bool withLog, const std::string &text) const;

 private:
  Log *log_;
  int debugLevel_;
  bool quiet_;
};

#endif
