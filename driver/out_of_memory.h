// A run that runs out of memory, or meets a fault of its own, ends saying
// so, rather than aborting.
#ifndef ETRAIL_DRIVER_OUT_OF_MEMORY_H
#define ETRAIL_DRIVER_OUT_OF_MEMORY_H

#include <functional>

#include "driver/status.h"
#include "driver/run.h"

// Runs body and gives its status; when memory runs out in it (an
// allocation or an array that cannot grow, on any of its threads), says
// "Not enough memory" on standard error and in run's log, if one is
// open, and gives Status::kOutOfMemory. Nothing is then written that was not written whole:
// a database is either old or new, and no packet is deleted before every
// database is written. Any other exception that reaches it, from any
// thread, is an internal fault: "Internal error: <what>" the same way,
// Status::kInternalError. Where the archive library would end the process itself (its
// allocations of names and texts that fail), the same is said and the
// process ends at once with that status (kInternalError for a fault that is not
// memory's); the
// library does so only while a bundle is read, when no database is being
// written.
Status withMemoryWatched(Run &run, const std::function<Status()> &body);

#endif
