/*
 * Hands the command line to runEtrail and its status back to the system.
 */
#include "driver/driver.h"

int main(int argc, char **argv) { return runEtrail(argc, argv); }
