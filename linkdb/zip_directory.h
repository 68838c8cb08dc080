// What the bundle reader takes from a ZIP file's central directory beside
// libarchive: the check that unzip makes against ZIP bombs of overlapping
// entries (the members must each lie in bytes of their own, apart from
// one another and from the directory, so that no byte of the file is
// unpacked twice), and the members' names as the archive gives them
// (libarchive turns a backslash into a slash).
#ifndef ETRAIL_LINKDB_ZIP_DIRECTORY_H
#define ETRAIL_LINKDB_ZIP_DIRECTORY_H

#include <cstddef>
#include <string>
#include <vector>

#include "platform/file_system.h"

struct ZipDirectory {
  // Two members, each its local header and its packed data, share a byte,
  // or one shares a byte with the directory.
  bool overlapping = false;
  // The members' names, bytes as they stand, in directory order.
  std::vector<std::string> names;
};

// The central directory (ZIP64 too) that file, of size bytes, ends with;
// nothing overlapping and no names for every other file, one that is not
// ZIP included. Only the first most entries, in the first 16 MiB of the
// directory, are looked at (the reader reads no more). The position in
// file is left anywhere.
ZipDirectory readZipDirectory(platform::File &file, long size, std::size_t most);

#endif
