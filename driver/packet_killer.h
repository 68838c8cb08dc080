// KillPkt: deleting the packets a run has read, once it is safe to.
#ifndef ETRAIL_DRIVER_PACKET_KILLER_H
#define ETRAIL_DRIVER_PACKET_KILLER_H

#include "driver/run.h"

// Deletes the packets read, once the directory's new entries are on the
// disk (the caller has written every database back), so that a failed or
// interrupted run leaves them for the next one; and only a packet that is
// still the file that was read, however a tosser renames new packets to
// its name meanwhile. Each is moved aside first, under a name of its own
// ending in ".pkt", so that a run stopped meanwhile leaves it for the next
// one to read; a newer packet found there goes back to its name, or stays
// aside when yet another took the name.
void killPackets(Run &run);

#endif
