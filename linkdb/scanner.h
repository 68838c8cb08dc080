// The packet scanner: reads every *.pkt file of packetDir and hands the
// echomail of configured areas to addThePath.
#ifndef ETRAIL_LINKDB_SCANNER_H
#define ETRAIL_LINKDB_SCANNER_H

void scanPacketFiles();

#endif
