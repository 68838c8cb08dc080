// The packet scanner: reads every *.pkt file of the run's packet directory
// and hands the echomail of configured areas to PATH harvesting.
#ifndef ETRAIL_LINKDB_SCANNER_H
#define ETRAIL_LINKDB_SCANNER_H

#include "linkdb/run.h"

void scanPacketFiles(Run &run);

#endif
