// etrail-map: the command line and the order of the work.
#ifndef ETRAIL_MAP_MAP_PROGRAM_H
#define ETRAIL_MAP_MAP_PROGRAM_H

#include "platform/file_system.h"
#include "platform/program_runner.h"

// Exit statuses.
constexpr int kMapDone = 0;
constexpr int kMapUsage = 1;        // unknown option, bad value, no EXPORT
constexpr int kMapUnusable = 2;     // an export could not be used: the map is of the others
constexpr int kMapRefused = 3;      // lines of exports were refused: the map is without them
constexpr int kMapCannotWrite = 4;  // DIR or a file in it could not be written
constexpr int kMapNoArea = 5;       // an --area matched no area of the exports
constexpr int kMapNoMemory = 8;

// etrail-map on the system's files and programs.
int runMap(int argc, char **argv);
// On files, its clock giving the map's time, with runner for dot.
int runMap(int argc, char **argv, platform::FileSystem &files, platform::ProgramRunner &runner);

#endif
