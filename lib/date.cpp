/*
 * Turns calendar dates into day numbers and back by integer arithmetic alone. The day number is
 * the sole state: set stores what juli computes, and the component readers and setters first
 * unpack it through grig. A changed component goes back through set, so an impossible date becomes
 * a real one.
 */
#include "lib/date.h"

#include <cstdio>

#include "platform/file_system.h"

// The arithmetic is that of 32-bit integers, carried out in 64 bits and
// cut back so that no input, however far out of range, overflows.
namespace {

// Going through the unsigned type keeps the low 32 bits, a wrap-around instead of a signed
// overflow.
std::int32_t cut(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

}  // namespace

kDate::kDate() : dayNumber(0) { setToday(); }

kDate::kDate(int year, int month, int day) : dayNumber(0) { set(day, month, year); }

// Starts from a fixed date because the default constructor would read the clock; the number then
// replaces it.
kDate kDate::ofDayNumber(std::uint32_t number) {
  kDate date(2000, 1, 1);
  date.dayNumber = number;
  return date;
}

void kDate::setToday() {
  std::tm now = platform::clockFiles().localNow();
  set(now.tm_mday, now.tm_mon + 1, now.tm_year + 1900);
}

void kDate::set(int day, int month, int year) { dayNumber = static_cast<std::uint32_t>(juli(year, month, day)); }

// January and February count as months 13 and 14 of the year before, which puts the leap day last.
// For 1 January 2000, y is 1999 and m 13: t1 is 730134, t2 428 and b, the century leap days
// correction, -13, which gives 2451544.
int kDate::juli(int year, int month, int day) const {
  std::int64_t y = year, m = month;
  if (m <= 2) {
    y -= 1;
    m += 12;
  }
  std::int32_t y32 = cut(y), m32 = cut(m);
  std::int32_t c = y32 / 100;
  std::int64_t b = 2 - static_cast<std::int64_t>(c) + c / 4;
  std::uint32_t t1 = static_cast<std::uint32_t>(static_cast<std::int64_t>(y32) * 1461) >> 2;
  std::uint32_t t2 = static_cast<std::uint32_t>((static_cast<std::int64_t>(m32) + 1) * 306001) / 10000u;
  return cut(static_cast<std::int64_t>(t1) + t2 + day + 1720994 + b);
}

// Undoes juli. For 2451544, alpha is 15, c 6715 and e 14, so the day is 1, the month 14 - 13 = 1
// and the year 6715 - 4715 = 2000.
void kDate::grig(int *year, int *month, int *day) const {
  std::int64_t z = static_cast<std::int64_t>(dayNumber) + 1;
  std::uint32_t alpha = static_cast<std::uint32_t>(4 * z - 7468865) / 146097u;
  std::int32_t a = cut(z + 1 + alpha - (alpha >> 2));
  std::int32_t b = cut(static_cast<std::int64_t>(a) + 1524);
  std::int32_t c = cut((20 * static_cast<std::int64_t>(b) - 2442) / 7305);
  std::int32_t d = cut((1461 * static_cast<std::int64_t>(c)) / 4);
  std::int32_t e = cut((10000 * (static_cast<std::int64_t>(b) - d)) / 306001);
  std::int32_t dd = cut(static_cast<std::int64_t>(b) - d - (306001 * static_cast<std::int64_t>(e)) / 10000);
  std::int32_t mm = e <= 13 ? e - 1 : e - 13;
  *day = dd;
  *month = mm;
  *year = mm > 2 ? c - 4716 : c - 4715;
}

void kDate::setYear(int y) {
  int yy, mm, dd;
  grig(&yy, &mm, &dd);
  set(dd, mm, y);
}

// The day is kept, so 31 January 2001 set to month 2 becomes 3 March.
void kDate::setMonth(int m) {
  int yy, mm, dd;
  grig(&yy, &mm, &dd);
  set(dd, m, yy);
}

void kDate::setDay(int d) {
  int yy, mm, dd;
  grig(&yy, &mm, &dd);
  set(d, mm, yy);
}

int kDate::year() const {
  int y, m, d;
  grig(&y, &m, &d);
  return y;
}

int kDate::month() const {
  int y, m, d;
  grig(&y, &m, &d);
  return m;
}

int kDate::day() const {
  int y, m, d;
  grig(&y, &m, &d);
  return d;
}

// For 1 January 2000, 2451546 % 7 is 6, a Saturday.
int kDate::operator!() const { return static_cast<int>((dayNumber + 2u) % 7u); }

std::string isoDate(std::uint32_t dayNumber) {
  int year, month, day;
  kDate::ofDayNumber(dayNumber).grig(&year, &month, &day);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}
