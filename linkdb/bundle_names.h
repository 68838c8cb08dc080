// The names by which the scan tells mail bundles and packets apart.
#ifndef ETRAIL_LINKDB_BUNDLE_NAMES_H
#define ETRAIL_LINKDB_BUNDLE_NAMES_H

#include <string>

// A mail bundle's name, in any letter case: eight hexadecimal digits, a
// dot, a day of the week (mo, tu, we, th, fr, sa, su) and a digit or
// letter ("0019000a.mo0", "0019000A.TU1"); or any name ending in ".zip".
bool isBundleName(const std::string &name);

// A name ending in ".pkt", in any letter case.
bool isPacketName(const std::string &name);

// The name of an archive of the kinds bundles come in, a bundle's name
// included: a member by that name is an archive within the bundle.
bool isArchiveName(const std::string &name);

// The name KillPkt moves a packet to before it deletes it: the packet's
// path without its extension, ".", the process's number, "-", n, ".pkt"
// ("0000fe01.4711-0.pkt"), so that no other file has it and a run cut off
// meanwhile leaves a packet that the next one reads.
std::string asidePacketName(const std::string &path, unsigned long process, int n);

// True when name (without directory) is such a name; stem is then the
// packet's name without its extension.
bool isAsidePacketName(const std::string &name, std::string &stem);

// How the scan names a packet inside a bundle: "BUNDLE:MEMBER".
inline std::string memberName(const std::string &bundle, const std::string &member) { return bundle + ":" + member; }

// Orders names as the scan reads them with bundles: letter case ignored,
// then byte by byte, so that the order is the same on every system.
bool scanOrderBefore(const std::string &a, const std::string &b);

#endif
