// Status: the exit statuses of etrail, each with what it means. A
// documented status never changes its number.
#ifndef ETRAIL_DRIVER_STATUS_H
#define ETRAIL_DRIVER_STATUS_H

#include <string>

enum class Status {
  kDone = 0,
  kUsage =
      1,  // configuration missing, a path too long, a directory not entered, an unknown option; --check found something
  kNoAreas = 2,
  kDuplicateArea = 3,
  kDatabase = 4,  // a database or the packet directory not read or written, a link refused on the path
  kBusy = 5,
  kNoLock = 6,
  kNoAddress = 7,  // Inbound or --export without a valid Address
  kOutOfMemory = 8,
  kInternalError = 9,
  kAlertsUntold = 10,         // the alerts could not be told; the rest of the run done
  kOtherUsersDirectory = 11,  // run as root in a directory that another user owns
};

inline int exitCode(Status status) { return static_cast<int>(status); }

// "status N", as the check's findings name the status a run would end with.
inline std::string statusName(Status status) { return "status " + std::to_string(exitCode(status)); }

// The usage text's paragraph of the statuses, from the meaning of each.
std::string statusUsage();

#endif
