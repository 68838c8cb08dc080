// Puts the run settings and counters back to their start-up values, freeing
// the areas a test made, so that tests of the run do not see each other.
#ifndef ETRAIL_TESTS_SUPPORT_RUN_SETTINGS_H
#define ETRAIL_TESTS_SUPPORT_RUN_SETTINGS_H

#include "driver/settings.h"

namespace etest {

inline void freeArea(Area *area) {
  delete[] area->tag;
  delete area->root;
  delete area->links;
  if (area->dbFile) std::fclose(area->dbFile);
  delete area;
}

// Frees every area and puts the settings and counters back; the log and
// today's date stay as they are.
inline void resetSettings() {
  while (areas.count > 0) {
    freeArea(areas[areas.count - 1]);
    areas.remove(areas.count - 1);
  }
  debugLevel = 0;
  drawTrees = 1;
  scanPackets = 1;
  packetDir = "";
  killPackets = 0;
  closeAfterLoad = 0;
  indentWidth = 3;
  defaultRoot.net = 0;
  defaultRoot.node = 0;
  totalDeleted = 0;
  totalNew = 0;
}

// resetSettings, and no log, and today's date from the clock.
inline void resetRunSettings() {
  resetSettings();
  delete logFile;
  logFile = nullptr;
  today.setToday();
}

}  // namespace etest

#endif
