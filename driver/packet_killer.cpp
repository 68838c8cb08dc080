#include "driver/packet_killer.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "linkdb/bundle_names.h"
#include "platform/platform.h"

void killPackets(Run &run) {
  if (!run.files.syncDirectory("")) return;
  for (const PacketRead &packet : run.packetsRead)
    for (int n = 0; n < 100; n++) {
      platform::Removal removal =
          run.files.removeIfRead(packet.path, packet.identity, asidePacketName(packet.path, platform::processId(), n));
      if (removal == platform::Removal::kAsideTaken) continue;
      // Left in place, it is read again by every run: said, not passed over.
      if (removal == platform::Removal::kFailed)
        run.complain(true, "Can not delete file %s: %s\n", packet.path.c_str(), std::strerror(errno));
      break;
    }
}
