// The packet scanner: reads every *.pkt file of the run's packet directory
// and hands the echomail of configured areas to PATH harvesting.
#ifndef ETRAIL_LINKDB_SCANNER_H
#define ETRAIL_LINKDB_SCANNER_H

#include <ctime>

#include "lib/parallel.h"
#include "linkdb/merge_method.h"
#include "linkdb/scan_input.h"

// threads: the threads reading packets and merging areas at once
// (linkdb/window_scan.h), kThreadsAsCoresAllow for defaultScanThreads();
// kInlineScan (0) for no thread at all: every packet read and every link
// merged on the caller's thread. The outcome is the same with any number.
// merge: how the links are merged. The areas' lists, days and counts of
// new links hold the packets' links when it returns.
constexpr unsigned kInlineScan = 0;
// As many as the processor's cores allow, kMostScanThreads at most.
constexpr unsigned kMostScanThreads = 12;
unsigned defaultScanThreads();
// BadPkt Rename sets aside a rejected packet only once it has not been
// written for this many seconds (its modification time against the run's
// clock): a packet that a tosser or mailer is still writing in place fails
// the packet checks until it is whole, and is read again by a later run.
constexpr std::time_t kBadPacketQuiet = 300;
ScanResult scanPacketFiles(const ScanInput &in, unsigned threads = kThreadsAsCoresAllow,
                           const MergeMethod &merge = indexedMerge());

#endif
