// The program's entry: one pass over all configured areas.
#ifndef ETRAIL_DRIVER_DRIVER_H
#define ETRAIL_DRIVER_DRIVER_H

#include <string>

#include "lib/parallel.h"
#include "linkdb/merge_method.h"
#include "platform/file_system.h"
#include "tree/tree.h"

// How a run merges the links it harvests and grows its trees: etrail's
// own methods, or others that must give the same bytes (the benchmark's
// plain reference).
struct Methods {
  const MergeMethod &merge;
  const TreeMethod &tree;
  // The threads of the packet scan (linkdb/scanner.h); 0: none at all,
  // every stage of the run on the caller's thread. The bytes written are
  // the same with any number.
  unsigned threads = kThreadsAsCoresAllow;
};
Methods productMethods();

// Runs the program and returns its exit status: 0 done, 1 configuration
// missing (or a path too long, a directory not entered, a refused command
// line, --check found something), 2 no areas, 3 duplicate area number, 4
// a database that cannot be opened, created, read or written (or a packet
// directory not listed, or, run as root, the run's directory reached
// through another user's link where others can write), 5 another run
// holds the lock of the run's directory, 6 that lock cannot be taken, 7
// Inbound (or --export) without a valid Address, 8 not enough memory, 9 an
// internal error, on any of the run's threads, 10 the alerts could not be
// told (the rest of the run done), and 11 a run as root in a directory
// another user owns. programPath is the full path of the program file,
// beside which the configuration lies; every file of the run and its clock
// come from files.
int runEtrail(int argc, char **argv, platform::FileSystem &files, const std::string &programPath,
              const Methods &methods = productMethods());

// The same on the system's files, for the running program file.
int runEtrail(int argc, char **argv);

#endif
