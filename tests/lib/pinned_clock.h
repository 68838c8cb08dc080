// Pins the platform clock to a moment given in UTC for as long as the
// object lives; the process's time zone becomes UTC so that local time
// equals the given moment.
#ifndef ETRAIL_TESTS_LIB_PINNED_CLOCK_H
#define ETRAIL_TESTS_LIB_PINNED_CLOCK_H

#include <stdlib.h>
#include <time.h>

#include "platform/platform.h"

class PinnedClock {
 public:
  explicit PinnedClock(time_t utc) {
#ifdef _WIN32
    _putenv_s("TZ", "UTC0");
    _tzset();
#else
    setenv("TZ", "UTC", 1);
    tzset();
#endif
    platform::fixClock(&utc);
  }
  ~PinnedClock() { platform::fixClock(nullptr); }
  PinnedClock(const PinnedClock &) = delete;
  PinnedClock &operator=(const PinnedClock &) = delete;

  void set(time_t utc) { platform::fixClock(&utc); }
};

#endif
