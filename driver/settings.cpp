/*
 * Defines the run's global settings and counters, with the values they hold until something else
 * sets them.
 */
#include "driver/settings.h"

int debugLevel = 0;
int drawTrees = 1;
int scanPackets = 1;
Log *logFile = nullptr;
int killPackets = 0;
int closeAfterLoad = 0;
int indentWidth = 3;
int totalDeleted = 0;
int totalNew = 0;

// Constructed in this order at start-up.
Str packetDir("");
kDate today;
tArray<Area, false> areas(32);
Node defaultRoot;
