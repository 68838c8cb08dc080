// The configuration file: one statement per line.
#ifndef ETRAIL_DRIVER_CONFIG_H
#define ETRAIL_DRIVER_CONFIG_H

#include "linkdb/run.h"
#include "platform/file_system.h"

// Reads the open configuration file (opened in binary: CR bytes are
// dropped and 0x1A ends the file here) to its end, in pieces of at most
// 1023 characters, each ending after a line end. Fills the run's settings,
// opens its log and appends its areas. Bad lines are reported on standard
// error and skipped.
void readConfig(platform::File &config, Run &run);

#endif
