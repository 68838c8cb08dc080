#include "driver/packet_killer.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace {

// Beside the packet: its name without the extension, the process's number
// and n, so that no other file has it.
std::string asideName(const std::string &path, int n) {
  std::string stem = path.substr(0, path.find_last_of('.'));
  return stem + "." + std::to_string(platform::processId()) + "-" + std::to_string(n) + ".pkt";
}

}  // namespace

void killPackets(Run &run) {
  if (!run.files.syncDirectory("")) return;
  for (const Run::PacketRead &packet : run.packetsRead)
    for (int n = 0; n < 100; n++) {
      platform::Removal removal = run.files.removeIfRead(packet.path, packet.identity, asideName(packet.path, n));
      if (removal == platform::Removal::kAsideTaken) continue;
      // Left in place, it is read again by every run: said, not passed over.
      if (removal == platform::Removal::kFailed)
        run.complain(true, "Can not delete file %s: %s\n", packet.path.c_str(), std::strerror(errno));
      break;
    }
}
