// The configuration check of --check: what the run would ignore or take
// otherwise than a sysop wrote it, found without a run.
#ifndef ETRAIL_DRIVER_CONFIG_CHECK_H
#define ETRAIL_DRIVER_CONFIG_CHECK_H

#include <string>
#include <vector>

#include "driver/config.h"
#include "driver/run.h"

// What the check found of the run's directory (WorkDir, else the
// configuration's).
struct RunDirectory {
  std::string name;         // as the run names it
  bool entered = true;      // false: WorkDir can not be entered
  std::string refusedLink;  // a link on WorkDir's path that the run does not follow
  std::string owner;        // run as root: the other user who owns it
  std::string notWritable;  // why files can not be made in it; empty: they can
};

// The reading's findings and those that need the files: the run's
// directory (not entered, a link not followed, another user's under root,
// not writable), a PktPath that cannot be
// listed, Log files that cannot be opened, and those of the settings
// together (duplicate tags and numbers, no area, Inbound with KillPkt,
// Inbound without Address, BadPkt with Inbound). Relative names are taken
// from the current directory. Reads no packet, opens no file for writing
// and creates nothing. In line order, the file's own first.
std::vector<ConfigFinding> checkConfig(const ConfigReading &reading, const Run &run, const RunDirectory &dir);

// Writes each finding to out as "FILE:LINE: text" (line 0 as "FILE: text").
void printFindings(std::FILE *out, const std::string &fileName, const std::vector<ConfigFinding> &findings);

#endif
