// Harvesting the links of one echomail message from its PATH lines.
#ifndef ETRAIL_LINKDB_HARVEST_H
#define ETRAIL_LINKDB_HARVEST_H

#include "lib/date.h"
#include "linkdb/area.h"

// 1 when the four address fields of a and b are equal; lastSeen aside.
int compLink(Link *a, Link *b);

// Merges every pair of consecutive systems of the text's PATH lines into
// area.links as a link from the earlier to the later system, stamped
// with seenDate. text is NUL-terminated with CR line ends; each PATH
// kludge's 0x01 is changed to 0x02 in place.
void addThePath(Area &area, char *text, const kDate &seenDate);

#endif
