// Pins the clock of the foundation classes to a moment given in UTC for as
// long as the object lives; the process's time zone becomes UTC so that
// local time equals the given moment.
#ifndef ETRAIL_TESTS_LIB_PINNED_CLOCK_H
#define ETRAIL_TESTS_LIB_PINNED_CLOCK_H

#include <time.h>

#include "tests/support/file_systems.h"
#include "tests/support/test_support.h"

class PinnedClock {
 public:
  explicit PinnedClock(time_t utc) : clock_((etest::useUtcLocalTime(), utc)) {}
  PinnedClock(const PinnedClock &) = delete;
  PinnedClock &operator=(const PinnedClock &) = delete;

  void set(time_t utc) { clock_.set(utc); }

 private:
  etest::PinnedLibraryClock clock_;
};

#endif
