// The program's entry: one pass over all configured areas.
#ifndef ETRAIL_DRIVER_DRIVER_H
#define ETRAIL_DRIVER_DRIVER_H

// Runs the program and returns its exit status: 0 done, 1 configuration
// missing, 2 no areas, 3 duplicate area number, 4 a database that cannot
// be opened, created or written.
int runEtrail(int argc, char **argv);

// Closes and deletes the log; registered to run at process exit.
void closeLog();

#endif
