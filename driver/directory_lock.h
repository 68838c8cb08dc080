// The lock that keeps two runs out of one directory: overlapping runs
// would write the same new files and lose each other's links.
#ifndef ETRAIL_DRIVER_DIRECTORY_LOCK_H
#define ETRAIL_DRIVER_DIRECTORY_LOCK_H

#include <string>

#include "driver/status.h"
#include "driver/run.h"

// Takes the lock of the run's directory, the current one, and of its lock
// file etrail.bsy into run.directoryLock, to be held until the run goes.
// kDone when it is held; else the status, the reason said on standard
// error and in the log: kBusy, another run holds it ("Busy: another run
// holds etrail.bsy"), kNoLock, it cannot be taken ("Can not lock %s:
// <reason>", naming runDir or etrail.bsy).
Status lockRunDirectory(Run &run, const std::string &runDir);

#endif
