// Reading and writing an area's link database file "%d.lkd".
#ifndef ETRAIL_LINKDB_DATABASE_H
#define ETRAIL_LINKDB_DATABASE_H

#include <string>

#include "lib/date.h"
#include "linkdb/area.h"
#include "platform/file_system.h"

// "%d.lkd" for the area's number.
std::string databaseName(const Area &area);

// Reads every whole record of area.dbFile (open at offset 0) into the
// empty area.links, dropping those whose age (today - lastSeen, unsigned)
// is not below keepDays (unsigned). A partial tail record is ignored.
// Counts drops in area.deletedCount and in dropped (this file's). False
// when a read failed: the records behind the failure are unknown, so the
// database must not be written back.
bool loadLinks(Area &area, const kDate &today, int &dropped);

// Closes area.dbFile (when open) and replaces the database's content by
// area.links in list order. The records go to a new file beside the
// database, which replaces it only when every write, the sync and the
// close succeeded, so the old database survives any failure or
// interruption. Returns false when the database could not be written; the
// old one is then kept. A link that may not be followed is said in notices
// (null: on standard error), as platform::writeReplacing says it.
bool writeLinks(Area &area, platform::FileSystem &files, std::string *notices = nullptr);

#endif
