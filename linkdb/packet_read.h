// A packet read whole, to be deleted (KillPkt) once the run's databases
// are safely written, if it is still the file that was read.
#ifndef ETRAIL_LINKDB_PACKET_READ_H
#define ETRAIL_LINKDB_PACKET_READ_H

#include <string>

#include "platform/file_system.h"

struct PacketRead {
  std::string path;
  platform::FileIdentity identity;
};

#endif
