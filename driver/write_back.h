// Writing a run's areas back: databases, loops files, pictures and reports.
#ifndef ETRAIL_DRIVER_WRITE_BACK_H
#define ETRAIL_DRIVER_WRITE_BACK_H

#include "driver/run.h"
#include "tree/tree.h"

// Writes every area's database back, then its loops file and, unless /N,
// its picture and report, each area by one thread (parallelFor) at up to
// threads at once where the disk's room and the process's descriptors
// allow it for any order of the files, else one area after the other. An
// area whose database was not read whole is neither
// written nor drawn. What the areas say (the console's dots, the log's
// lines, the complaints) comes in area order, as one thread would say it;
// when growing or drawing throws, what the areas before the failing one
// and it said is said first. False when a database could not be written.
bool writeDatabases(Run &run, const TreeMethod &treeMethod, unsigned threads);

#endif
