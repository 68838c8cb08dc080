// The services that the C++ standard library gives alike on every platform.
#include <cstdlib>

#include "platform/platform.h"

namespace platform {

namespace {

bool fixedClock = false;
std::time_t fixedTime = 0;

}  // namespace

std::FILE *consoleOut() { return stdout; }
std::FILE *consoleErr() { return stderr; }

std::time_t calendarTime() { return fixedClock ? fixedTime : std::time(nullptr); }

void fixClock(const std::time_t *t) {
  fixedClock = t != nullptr;
  if (t) fixedTime = *t;
}

std::tm localTime() { return toLocalTime(calendarTime()); }

}  // namespace platform
