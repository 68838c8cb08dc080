// What the packet scan needs of the run, and what it found.
#ifndef ETRAIL_LINKDB_SCAN_INPUT_H
#define ETRAIL_LINKDB_SCAN_INPUT_H

#include <cstddef>
#include <vector>

#include "lib/array.h"
#include "lib/date.h"
#include "lib/voice.h"
#include "linkdb/area.h"
#include "linkdb/loops.h"
#include "linkdb/packet_read.h"
#include "linkdb/run_settings.h"
#include "platform/file_system.h"

struct ScanInput {
  platform::FileSystem &files;  // the packets, and the clock of BadPkt Rename
  kDate today;                  // the day the links read are seen
  const RunSettings &settings;
  Voice voice;
  tArray<Area> &areas;  // their links merged with the packets' links
  // Given when something beyond the log needs the loops that the PATHs
  // show (the alerts): the scan records them there.
  LoopRecorder *loopsSeen = nullptr;
};

struct ScanResult {
  bool listed = false;          // the packet directory could be read
  std::size_t filesListed = 0;  // packet files and bundles to read
  int packets = 0;              // packet files and bundles' packet members read
  int messages = 0;             // messages read whole
  std::vector<PacketRead> packetsRead;  // for KillPkt, in scan order
};

#endif
