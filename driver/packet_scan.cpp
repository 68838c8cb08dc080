/*
 * Runs the scan on the run's own parts and appends the packets found to packetsRead, whatever
 * listed says.
 */
#include "driver/packet_scan.h"

#include <utility>

bool scanPackets(Run &run, unsigned threads, const MergeMethod &merge) {
  ScanInput in{run.files, run.today, run.settings, run.voice(), run.areas, run.loopsSeen.get()};
  ScanResult found = scanPacketFiles(in, threads, merge);
  for (PacketRead &packet : found.packetsRead) run.packetsRead.push_back(std::move(packet));
  return found.listed;
}
