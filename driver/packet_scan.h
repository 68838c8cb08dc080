// The run's packet scan: the scan given what it needs of the run, its
// packets read kept for KillPkt.
#ifndef ETRAIL_DRIVER_PACKET_SCAN_H
#define ETRAIL_DRIVER_PACKET_SCAN_H

#include "driver/run.h"
#include "linkdb/scanner.h"

// False when the packet directory could not be read. threads and merge
// as for scanPacketFiles (linkdb/scanner.h).
bool scanPackets(Run &run, unsigned threads = kThreadsAsCoresAllow, const MergeMethod &merge = indexedMerge());

#endif
