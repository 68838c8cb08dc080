// The events of a run: what changed in the feeds of each area since the
// told state.
#ifndef ETRAIL_ALERTS_EVENT_FINDER_H
#define ETRAIL_ALERTS_EVENT_FINDER_H

#include <cstdint>
#include <string>
#include <vector>

#include "alerts/alert_event.h"
#include "alerts/told_state.h"
#include "lib/array.h"
#include "linkdb/area.h"
#include "linkdb/loops.h"

// Compares each area's links and the loops the scan saw (loops may be
// null: none recorded) with told, and returns the events in area order,
// each area's as: feeds stopped, feeds back, new feeds (by system), loops
// (in the order seen), no mail. told becomes the state once they are
// told. A feed is a link into the area's root (its own, else
// defaultRoot); it has stopped when not seen for days days while the
// database still keeps it. An area that told has no record of takes its
// feeds as they are without telling them new (the first run with alerts
// would call every feed new); its stopped feeds, loops and silence are
// told. Areas whose database was not read whole keep their record
// untouched; areas no longer configured lose theirs.
std::vector<AlertEvent> findEvents(const tArray<Area> &areas, const NetNode &defaultRoot, const LoopRecorder *loops,
                                   std::uint32_t today, int days, ToldState &told);

// A loop's systems from its least system on, that one again at the end:
// the same text wherever the PATH entered the loop.
std::string loopKey(const LoopRecorder::Loop &loop);

#endif
