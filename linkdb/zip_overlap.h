// The check that unzip makes against ZIP bombs of overlapping entries: the
// members listed by a ZIP file's central directory must each lie in bytes
// of their own, apart from one another and from the directory, so that no
// byte of the file is unpacked twice.
#ifndef ETRAIL_LINKDB_ZIP_OVERLAP_H
#define ETRAIL_LINKDB_ZIP_OVERLAP_H

#include <cstddef>

#include "platform/file_system.h"

// True when file, of size bytes, ends with a ZIP central directory (ZIP64
// too) of which two members, each its local header and its packed data,
// share a byte, or one shares a byte with the directory. Only the first
// most entries, in the first 16 MiB of the directory, are looked at (the
// reader reads no more). False for every other file, one that is not ZIP
// included. The position in file is left anywhere.
bool zipMembersOverlap(platform::File &file, long size, std::size_t most);

#endif
