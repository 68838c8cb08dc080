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

inline void resetRunSettings() {
  while (areas.count > 0) {
    freeArea(areas[areas.count - 1]);
    areas.remove(areas.count - 1);
  }
  delete logFile;
  logFile = nullptr;
  debugLevel = 0;
  drawTrees = 1;
  scanPackets = 1;
  packetDir = "";
  killPackets = 0;
  closeAfterLoad = 0;
  indentWidth = 3;
  defaultRoot.net = 0;
  defaultRoot.node = 0;
  today.setToday();
  totalDeleted = 0;
  totalNew = 0;
}

}  // namespace etest

#endif
