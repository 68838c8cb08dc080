// The program's run settings for the fuzz targets of the program's
// readers: a small area table made fresh for every input and freed after
// it (etest::resetSettings), so that no input sees what the one before it
// left.
#ifndef ETRAIL_FUZZ_RUN_STATE_H
#define ETRAIL_FUZZ_RUN_STATE_H

#include <cstdint>

#include "driver/settings.h"

namespace fuzz {

// Areas as the configuration reader makes them, with an empty link list.
Area *addArea(std::int32_t number, const char *tag, std::int32_t keepDays);

// No area holds two equal links, and each area's list holds exactly the
// links it gained in this run (its list started empty).
void checkLinkLists();

}  // namespace fuzz

#endif
