// The packet scanner: reads every *.pkt file of the run's packet directory
// and hands the echomail of configured areas to PATH harvesting.
#ifndef ETRAIL_LINKDB_SCANNER_H
#define ETRAIL_LINKDB_SCANNER_H

#include "linkdb/merge_method.h"
#include "linkdb/run.h"

// workers: the threads reading packets at once (linkdb/packet_workers.h);
// 0 for as many as the processor's cores allow, kInlineScan for no thread
// at all: every packet read and every link merged on the caller's thread.
// The outcome is the same with any number. False when the packet
// directory could not be read. merge: how the links are merged.
constexpr unsigned kInlineScan = ~0u;
bool scanPacketFiles(Run &run, unsigned workers = 0, const MergeMethod &merge = indexedMerge());

#endif
