// Writing the map's files into its directory, through the file system
// seam and its one safe writer.
#ifndef ETRAIL_MAP_OUTPUT_FILES_H
#define ETRAIL_MAP_OUTPUT_FILES_H

#include <functional>
#include <set>
#include <string>

#include "map/text_out.h"
#include "platform/file_system.h"

// Makes dir when it does not exist (its parent must). False with the line
// to say when it is not a directory then ("Can not make directory DIR:
// REASON"), or is a symbolic link that may not be followed, by etrail's
// rule for its files ("Not following link DIR: ...").
bool makeMapDirectory(platform::FileSystem &files, const std::string &dir, std::string &message);

// Writes dir/name with the text that make puts into its TextOut, under a
// fresh name of this process's own (platform::ownFreshName) that then
// replaces the name in one step (platform::writeReplacing). Safe from
// several threads for different names. False, leaving the name as it
// was, with why (the system's reason), on any failure.
bool writeFileIn(platform::FileSystem &files, const std::string &dir, const std::string &name,
                 const std::function<void(TextOut &)> &make, std::string &why);

// Removes the area files ("area-*") of dir whose names are not in keep:
// pages of areas that are no longer in the map.
void removeOtherAreaFiles(platform::FileSystem &files, const std::string &dir, const std::set<std::string> &keep);

#endif
