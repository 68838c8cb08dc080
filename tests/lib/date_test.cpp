/*
 * Checks how kDate converts between calendar dates and day numbers, replaces single components,
 * gives the weekday and turns a number into ISO text. Small helpers wrap the two conversions so
 * that tests can compare plain Ymd values with fixed tables and with a calendar walked by hand.
 * Tests that concern the current time first put a clock of their own in place.
 */
#include "lib/date.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/lib/pinned_clock.h"

namespace {

struct Ymd {
  int y, m, d;
  bool operator==(const Ymd &o) const { return y == o.y && m == o.m && d == o.d; }
};

std::ostream &operator<<(std::ostream &out, const Ymd &v) { return out << v.y << '-' << v.m << '-' << v.d; }

// The starting date is a placeholder: overwriting dayNumber is what makes grig convert the number
// asked for.
Ymd grigOf(std::uint32_t dayNumber) {
  kDate k(2000, 1, 1);
  k.dayNumber = dayNumber;
  Ymd v{};
  k.grig(&v.y, &v.m, &v.d);
  return v;
}

int juli(int y, int m, int d) { return kDate(2000, 1, 1).juli(y, m, d); }

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12, since it indexes the table directly; the day-by-day walk wraps the month
// before it calls again.
int daysIn(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : days[m - 1];
}

// Day numbers are Julian Day Numbers minus one.
TEST(DateTest, KnownDayNumbers) {
  struct Case {
    Ymd date;
    std::uint32_t dayNumber;
  };
  const Case cases[] = {
      {{1997, 1, 1}, 2450449}, {{2000, 1, 1}, 2451544},   {{400, 3, 1}, 1867216},   {{9999, 12, 31}, 5373483},
      {{1970, 1, 1}, 2440587}, {{1858, 11, 17}, 2400000}, {{1997, 4, 22}, 2450560}, {{2024, 2, 29}, 2460369},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(juli(c.date.y, c.date.m, c.date.d), static_cast<int>(c.dayNumber)) << c.date;
    EXPECT_EQ(grigOf(c.dayNumber), c.date) << c.dayNumber;
  }
}

// Walks the calendar day by day beside the day numbers, so both directions
// are checked against an independent calendar, not only against each other.
TEST(DateTest, RoundTripOverEveryDayFromYear400To9999) {
  Ymd expected{400, 3, 1};
  for (std::uint32_t n = 1867216; n <= 5373483; n++) {
    Ymd got = grigOf(n);
    if (!(got == expected)) {
      ADD_FAILURE() << "grig(" << n << ") gave " << got << ", expected " << expected;
      return;
    }
    int back = juli(expected.y, expected.m, expected.d);
    if (back != static_cast<int>(n)) {
      ADD_FAILURE() << "juli(" << expected << ") gave " << back << ", expected " << n;
      return;
    }
    // The length looked up is that of the month being left. After 31 December 9999, d becomes 32
    // and goes back to 1, then m becomes 13, goes back to 1 and moves the year to 10000.
    if (++expected.d > daysIn(expected.y, expected.m)) {
      expected.d = 1;
      if (++expected.m > 12) {
        expected.m = 1;
        expected.y++;
      }
    }
  }
  EXPECT_EQ(expected, (Ymd{10000, 1, 1}));
}

// Day 0 is the last day of the month before, and month 13 is the next January. A day past the
// month's end runs on, so 29 February 1997 is 1 March.
TEST(DateTest, OutOfRangeComponentsFoldOver) {
  EXPECT_EQ(juli(1997, 1, 0), juli(1996, 12, 31));
  EXPECT_EQ(juli(2000, 3, 0), juli(2000, 2, 29));
  EXPECT_EQ(juli(1996, 13, 1), juli(1997, 1, 1));
  EXPECT_EQ(juli(1997, 2, 29), juli(1997, 3, 1));
  EXPECT_EQ(juli(1996, 2, 29) + 1, juli(1996, 3, 1));
  EXPECT_EQ(juli(1997, 1, 32), juli(1997, 2, 1));
}

TEST(DateTest, Weekdays) {
  struct Case {
    Ymd date;
    int weekday;
  };
  const Case cases[] = {
      {{1997, 1, 1}, 3},  {{2000, 1, 1}, 6},  {{1970, 1, 1}, 4},  {{2024, 2, 29}, 4},
      {{1997, 4, 20}, 0}, {{1997, 4, 21}, 1}, {{1997, 4, 26}, 6},
  };
  // operator! yields the weekday, from 0 for Sunday to 6 for Saturday.
  for (const Case &c : cases) EXPECT_EQ(!kDate(c.date.y, c.date.m, c.date.d), c.weekday) << c.date;
}

// The result is as if the component were replaced first and the whole date then folded: 31 January
// 1997 with month 2 is 31 February, three days past the 28th, hence 3 March.
TEST(DateTest, ReplacingAComponentFoldsIntoARealDate) {
  struct Case {
    const char *what;
    Ymd start;
    void (kDate::*replace)(int);
    int value;
    Ymd result;
  };
  const Case cases[] = {
      {"setYear on 29 Feb", {1996, 2, 29}, &kDate::setYear, 1997, {1997, 3, 1}},
      {"setYear on a leap day into a leap year", {1996, 2, 29}, &kDate::setYear, 2000, {2000, 2, 29}},
      {"setMonth(2) on the 31st", {1997, 1, 31}, &kDate::setMonth, 2, {1997, 3, 3}},
      {"setMonth(13)", {1997, 5, 10}, &kDate::setMonth, 13, {1998, 1, 10}},
      {"setDay(0)", {2000, 3, 15}, &kDate::setDay, 0, {2000, 2, 29}},
      {"setDay(32)", {1997, 1, 15}, &kDate::setDay, 32, {1997, 2, 1}},
  };
  for (const Case &c : cases) {
    kDate k(c.start.y, c.start.m, c.start.d);
    (k.*c.replace)(c.value);
    EXPECT_EQ((Ymd{k.year(), k.month(), k.day()}), c.result) << c.what;
  }
}

TEST(DateTest, ConstructorAndSetTakeOppositeArgumentOrders) {
  kDate made(1997, 4, 22);
  kDate set(2000, 1, 1);
  set.set(22, 4, 1997);
  EXPECT_EQ(made.dayNumber, 2450560u);
  EXPECT_EQ(set.dayNumber, made.dayNumber);
  EXPECT_EQ(made.year(), 1997);
  EXPECT_EQ(made.month(), 4);
  EXPECT_EQ(made.day(), 22);
}

TEST(DateTest, TodayComesFromTheLocalClock) {
  PinnedClock clock(946685100);  // 2000-01-01 00:05:00
  EXPECT_EQ(kDate().dayNumber, 2451544u);
  clock.set(946771199);  // 2000-01-01 23:59:59
  EXPECT_EQ(kDate().dayNumber, 2451544u);
  clock.set(946771200);  // 2000-01-02 00:00:00
  // Built while 2 January is pinned, so the last check shows setToday reading the clock anew.
  // 861667200 seconds are 9973 days after 1970-01-01, and 2440587 + 9973 = 2450560.
  kDate next;
  EXPECT_EQ(next.dayNumber, 2451545u);
  clock.set(861667200);  // 1997-04-22
  next.setToday();
  EXPECT_EQ(next.dayNumber, 2450560u);
}

}  // namespace

namespace {

// A clock that counts how often it is read.
class CountingClock : public etest::FaultFileSystem {
 public:
  std::time_t now() override {
    reads++;
    return FaultFileSystem::now();
  }
  int reads = 0;
};

}  // namespace

// Exports write a date per link: the text comes from the day number alone.
TEST(DateTest, IsoDateReadsNoClock) {
  CountingClock clock;
  platform::useClockOf(&clock);
  const struct {
    std::uint32_t day;
    const char *text;
  } cases[] = {{2451544, "2000-01-01"}, {2454544, "2008-03-19"}, {2451604, "2000-03-01"}, {1867216, "0400-03-01"}};
  for (const auto &c : cases) {
    EXPECT_EQ(isoDate(c.day), c.text);
    EXPECT_EQ(kDate::ofDayNumber(c.day).dayNumber, c.day);
  }
  // The installed clock is a local object, so it is taken out before the test returns; the checks
  // in the loop are EXPECTs, which do not leave early.
  platform::useClockOf(nullptr);
  EXPECT_EQ(clock.reads, 0);
}
