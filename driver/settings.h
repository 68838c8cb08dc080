// The run settings and counters: globals owned by the driver, filled by
// the configuration, read by the link database and the tree report.
#ifndef ETRAIL_DRIVER_SETTINGS_H
#define ETRAIL_DRIVER_SETTINGS_H

#include "lib/array.h"
#include "lib/date.h"
#include "lib/log.h"
#include "lib/str.h"
#include "linkdb/area.h"
#include "tree/node.h"

extern int debugLevel;      // /D: "DebN: " log entries for N up to it
extern int drawTrees;       // /N clears it
extern int scanPackets;     // /S clears it
extern Log *logFile;        // null: no log
extern Str packetDir;       // PktPath; empty, not null, by default
extern int killPackets;     // KillPkt
extern int closeAfterLoad;  // Files
extern int indentWidth;     // Shift; one less after the configuration
extern Node defaultRoot;    // Address; root of areas without their own
extern tArray<Area, false> areas;
extern kDate today;  // the day the process started
extern int totalDeleted;
extern int totalNew;

#endif
