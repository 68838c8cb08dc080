// An area's loops file "%d.lkp": the loops that its mail ran (a system met
// again in one PATH), each with the last day it was seen, kept across runs
// beside the link database and aged as its links are.
#ifndef ETRAIL_LINKDB_LOOP_FILE_H
#define ETRAIL_LINKDB_LOOP_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lib/date.h"
#include "linkdb/area.h"
#include "linkdb/loops.h"
#include "platform/file_system.h"

// On disk, little-endian: the header "ETLP", uint16 version 1, uint16 the
// number of loops; then per loop uint32 lastSeen (kDate day number), uint32
// messages, uint16 the number of systems n, and n times int16 net, int16
// node: the systems in PATH order, the first again at the end.
constexpr std::size_t kLoopHeaderSize = 8;

// "%d.lkp" for the area's number.
std::string loopFileName(const Area &area);

// Reads a whole loops file's bytes into loops. Strict: false, with loops
// empty, unless the header, every count and every loop is as written by
// writeLoops (at least two systems, the first again at the end, none twice
// in a row, no loop twice, within LoopRecorder's bounds) and nothing follows.
bool parseLoops(const unsigned char *data, std::size_t size, std::vector<StoredLoop> &loops);

// The file's bytes for loops, which must keep parseLoops' rules.
std::string loopBytes(const std::vector<StoredLoop> &loops);
// The number of those bytes, counted without making them.
std::size_t loopFileSize(const std::vector<StoredLoop> &loops);

// Loads area's loops file, when there is one, into area.loops, keeping
// the loops younger than keepDays as loadLinks keeps links. A missing file
// holds no loops. False when the file exists but cannot be read whole or
// is not a loops file: area.loopsUnread is then set and the file kept.
bool loadLoops(Area &area, platform::FileSystem &files, const kDate &today);

// Takes into area.loops the loops a scan recorded for it (null: none),
// seen today: a known loop gets today's day and its messages added, a new
// one is kept while the area is within LoopRecorder's bounds.
void keepLoops(Area &area, const std::vector<LoopRecorder::Loop> *seen, std::uint32_t today);

// Replaces the loops file by area.loops through a fresh "%d.lpn", as
// writeLinks does with the database. Writes nothing when there are no
// loops and no file was loaded; nothing for a file not read whole. False
// when the file could not be written; notices as writeLinks'.
bool writeLoops(Area &area, platform::FileSystem &files, std::string *notices = nullptr);

#endif
