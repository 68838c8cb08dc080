// Writing the map's files into its directory.
#ifndef ETRAIL_MAP_OUTPUT_FILES_H
#define ETRAIL_MAP_OUTPUT_FILES_H

#include <string>

// Makes dir when it does not exist (its parent must). False when it is
// not a directory then.
bool makeDirectory(const std::string &dir);

// Writes text as dir/name: to a fresh file beside it, which then replaces
// the name in one step (a symbolic link of that name is replaced, not
// followed). False, leaving the name as it was, on any failure.
bool writeFileIn(const std::string &dir, const std::string &name, const std::string &text);

// The whole file, or false.
bool readWhole(const std::string &path, std::string &text);

#endif
