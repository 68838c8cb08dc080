// The configuration check of --check: what the run would ignore or take
// otherwise than a sysop wrote it, found without a run.
#ifndef ETRAIL_DRIVER_CONFIG_CHECK_H
#define ETRAIL_DRIVER_CONFIG_CHECK_H

#include <string>
#include <vector>

#include "driver/config.h"
#include "linkdb/run.h"

// The reading's findings and those that need the files: a WorkDir that
// could not be entered (workDirEntered false), a PktPath that cannot be
// listed, Log files that cannot be opened, and those of the settings
// together (duplicate tags and numbers, no area, Inbound with KillPkt,
// Inbound without Address, BadPkt with Inbound). Relative names are taken
// from the current directory. Reads no packet, opens no file for writing
// and creates nothing. In line order, the file's own first.
std::vector<ConfigFinding> checkConfig(const ConfigReading &reading, const Run &run, bool workDirEntered);

// Writes each finding to out as "FILE:LINE: text" (line 0 as "FILE: text").
void printFindings(std::FILE *out, const std::string &fileName, const std::vector<ConfigFinding> &findings);

#endif
