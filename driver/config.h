// The configuration file: one statement per line.
#ifndef ETRAIL_DRIVER_CONFIG_H
#define ETRAIL_DRIVER_CONFIG_H

#include <cstdio>

// Reads the open configuration stream (opened in binary: CR bytes are
// dropped and 0x1A ends the file here) to its end, in pieces of at most
// 1023 characters, each ending after a line end. Fills the run settings,
// opens the log and appends the areas. Bad lines are reported on
// standard error and skipped.
void readConfig(std::FILE *config);

#endif
