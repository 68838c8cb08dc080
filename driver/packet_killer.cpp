#include "driver/packet_killer.h"

#include <string>

#include "linkdb/bundle_names.h"
#include "platform/platform.h"

void killPackets(Run &run) {
  if (!run.files.syncDirectory("")) return;
  for (const Run::PacketRead &packet : run.packetsRead)
    for (int n = 0; n < 100; n++)
      if (run.files.removeIfRead(packet.path, packet.identity, asidePacketName(packet.path, platform::processId(), n)) !=
          platform::Removal::kAsideTaken)
        break;
}
