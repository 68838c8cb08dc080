// The configuration file: one statement per line.
#ifndef ETRAIL_DRIVER_CONFIG_H
#define ETRAIL_DRIVER_CONFIG_H

#include <string>
#include <vector>

#include "alerts/alert_settings.h"
#include "driver/run.h"
#include "platform/file_system.h"

// Bounds of the Shift keyword: a width outside them leaves the line
// without effect.
constexpr int kShiftMin = 1;
constexpr int kShiftMax = 16;

// A statement that the run ignores or takes otherwise than written, for
// a configuration check: its line (0 for the file as a whole) and what
// the run makes of it.
struct ConfigFinding {
  int line;
  std::string text;
};

// A configuration as read, before it has touched any file. The settings
// and the areas are filled at once; the rest waits here for the run.
struct ConfigReading {
  // What the run does for each statement that needs a file or the
  // console, in file order: a message for standard error, or a Log file
  // to try (the first that opens is the log).
  struct Step {
    bool log;
    std::string text;  // the message, or the log's file name
    int line;
  };
  std::vector<Step> steps;
  std::string workDir;  // WorkDir; empty: the configuration's directory
  int workDirLine = 0;
  int packetDirLine = 0;     // of the PktPath in effect; 0: none
  bool addressGiven = false;  // an Address line was read as [zone:]net/node
  int addressLine = 0;        // of the Address in effect
  int addressPoint = 0;       // the point of the Address, which the run drops
  int zone = 0;               // the node's zone, for exports: Zone, else the Address's; 0: none
  int inboundLine = 0;        // of the Inbound Yes in effect
  int killLine = 0;           // of the KillPkt Yes in effect
  int loopsLine = 0;          // of the Loops Yes in effect
  int bundlesLine = 0;        // of the Bundles Yes in effect
  int badPacketLine = 0;      // of the BadPkt Rename in effect
  std::vector<int> areaLines;  // the line of each area appended
  AlertSettings alerts;        // AlertDays, AlertTo, AlertNetmail, AlertHudson; the zone is the node's
  int alertPlaceLine = 0;      // of the AlertNetmail or AlertHudson in effect
  int alertToLine = 0;         // of the AlertTo in effect
  std::vector<ConfigFinding> findings;

  // Inbound mode takes every PATH to end with an area's root or the
  // Address: it cannot run when an area without a root would need an
  // Address that no line gave.
  bool inboundWithoutAddress(const RunSettings &settings, const tArray<Area> &areas) const;
};

// Reads the open configuration file (opened in binary: CR bytes are
// dropped and 0x1A ends the file here) to its end, in pieces of at most
// 1023 characters, each ending after a line end. Fills settings, appends
// the areas, and returns the rest; touches no other file and writes
// nothing.
ConfigReading readConfigFile(platform::File &config, RunSettings &settings, tArray<Area> &areas);

// Carries out what reading left, in file order: the messages of bad lines
// on standard error, and the Log lines, of which the first whose file can
// be opened (relative names in the current directory) becomes the run's
// log; then the log's start entry.
void applyConfig(const ConfigReading &reading, Run &run);

// Reads and applies at once, in the current directory.
void readConfig(platform::File &config, Run &run);

#endif
