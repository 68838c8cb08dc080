// kDate: a Gregorian calendar date held as one day number, the Julian Day
// Number minus one. The number is stored in link database files, so the
// numbering is a file format: 1 January 2000 is 2451544.
#ifndef ETRAIL_LIB_DATE_H
#define ETRAIL_LIB_DATE_H

#include <cstdint>
#include <string>

class kDate {
 public:
  std::uint32_t dayNumber;

  // Today's local date.
  kDate();
  kDate(int year, int month, int day);
  // The date of a day number; the clock is not read.
  static kDate ofDayNumber(std::uint32_t number);

  void setToday();
  // Note the order: day, month, year.
  void set(int day, int month, int year);

  // Day number of a date. Components out of range fold over: day 0 is the
  // last day of the month before, month 13 January of the next year.
  // Exact inverse of grig from 1 March 400 to 31 December 9999.
  int juli(int year, int month, int day) const;
  void grig(int *year, int *month, int *day) const;

  // Replace one component and fold the result into a real date.
  void setYear(int y);
  void setMonth(int m);
  void setDay(int d);

  int year() const;
  int month() const;
  int day() const;

  // Weekday, 0 for Sunday to 6 for Saturday.
  int operator!() const;
};

// The day of a day number as text, "YYYY-MM-DD", as exports and maps
// write it; the clock is not read.
std::string isoDate(std::uint32_t dayNumber);

#endif
