// etrail-map's command line.
#ifndef ETRAIL_MAP_MAP_OPTIONS_H
#define ETRAIL_MAP_MAP_OPTIONS_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct Options {
  std::string dir = ".";
  std::uint32_t days = 7;
  std::vector<std::string> areaKeys;  // areaKey() of each --area
  std::vector<std::string> areaTags;  // each --area as given
  std::vector<std::string> exports;
  unsigned jobs = defaultJobs();  // threads for the work; 0 and 1: all inline
  bool pictures = true;
  bool times = false;
  bool help = false, version = false;
  std::string error;  // why the command line is refused; empty: it is not

  // The usable cores, at most 16.
  static unsigned defaultJobs();
};

void usage(std::FILE *out);

// A number of days: up to six decimal digits.
bool readDays(const char *text, std::uint32_t &days);

// The grammar of lib/options.h: long options match exactly; "-" and
// every word that does not begin with "-" name exports.
Options readOptions(int argc, char **argv);

#endif
