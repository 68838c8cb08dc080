/*
 * Passes the command line to runMap and returns its exit status.
 */
#include "map/map_program.h"

int main(int argc, char **argv) { return runMap(argc, argv); }
