// The switches and the configuration's settings of a run, with their
// defaults.
#ifndef ETRAIL_LINKDB_RUN_SETTINGS_H
#define ETRAIL_LINKDB_RUN_SETTINGS_H

#include <string>

#include "lib/charset.h"
#include "linkdb/area.h"

struct RunSettings {
  int debugLevel = 0;                 // /D: "DebN: " log entries for N up to it
  bool quiet = false;                 // /Q: no banner or progress text
  bool drawTrees = true;              // /N clears it
  bool scanPackets = true;            // /S clears it
  std::string packetDir;              // PktPath
  bool killPackets = false;           // KillPkt
  bool inbound = false;               // Inbound: PATHs end with the area's root or the Address
  bool renameBadPackets = false;      // BadPkt Rename: a rejected NAME.pkt becomes NAME.bad
  bool bundles = false;               // Bundles: the packets inside mail bundles are read too
  bool closeAfterLoad = false;        // Files
  int shift = 3;                      // Shift: columns per tree level, the branch character included
  NetNode defaultRoot;                // Address; root of areas without their own
  Charset charset = Charset::kCp437;  // Charset: of the reports and the log
  bool graph = false;                 // Graph: a Graphviz picture "%d.dot" beside each report
  bool loops = false;                 // Loops: the log names the loops that PATHs show
};

#endif
