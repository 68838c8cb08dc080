// The run of one input for the fuzz targets of the program's readers: a
// Run made fresh for every input and let go after it, so that no input
// sees what the one before it left. Its files are the system's, its clock
// pinned to kFuzzNow, so that an input replays the same on any day.
#ifndef ETRAIL_FUZZ_RUN_STATE_H
#define ETRAIL_FUZZ_RUN_STATE_H

#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "driver/run.h"
#include "tests/support/file_systems.h"

namespace fuzz {

// The system's files with the clock at kFuzzNow.
class PinnedFiles : public etest::FaultFileSystem {
 public:
  PinnedFiles() { pinClock(kFuzzNow); }
};

class InputRun {
 public:
  InputRun() : run(files) {}

  // An area as the configuration reader makes it, with an empty link list
  // as loading gives it.
  Area &addArea(std::int32_t number, const char *tag, std::int32_t keepDays);

  PinnedFiles files;
  Run run;
};

// No area holds two equal links, and each area's list holds exactly the
// links it gained in this run (its list started empty).
void checkLinkLists(const Run &run);

}  // namespace fuzz

#endif
