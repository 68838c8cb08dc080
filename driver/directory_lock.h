// The lock that keeps two runs out of one directory: overlapping runs
// would write the same new files and lose each other's links.
#ifndef ETRAIL_DRIVER_DIRECTORY_LOCK_H
#define ETRAIL_DRIVER_DIRECTORY_LOCK_H

#include <string>

#include "linkdb/run.h"

// Takes the lock of the run's directory, the current one, and of its lock
// file etrail.bsy into run.directoryLock, to be held until the run goes.
// 0 when it is held; else the exit status, the reason said on standard
// error and in the log: 5 another run holds it ("Busy: another run holds
// etrail.bsy"), 6 it cannot be taken ("Can not lock %s: <reason>", naming
// runDir or etrail.bsy).
int lockRunDirectory(Run &run, const std::string &runDir);

#endif
