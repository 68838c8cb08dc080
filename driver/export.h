// The export: every area's stored links as text, for etrail-map.
#ifndef ETRAIL_DRIVER_EXPORT_H
#define ETRAIL_DRIVER_EXPORT_H

#include <cstddef>
#include <string>

#include "driver/config.h"
#include "driver/status.h"
#include "driver/run.h"

// The longest line an export holds, line end left out, as etrail-map
// reads it: a loop that would not fit is left out.
constexpr std::size_t kExportLineBytes = 1000;

// Writes the export of the configured areas to target ("-": standard
// output), in the current directory (the run's), which holds the
// databases. Reads each database read-only, ageing it as a run would
// load it, and writes nothing but target; takes no lock, since a run
// replaces each database in one step. Returns kDone, kNoAreas, kDatabase
// for a database that cannot be read or a target that cannot be written,
// kNoAddress without a valid Address.
Status writeExport(Run &run, const ConfigReading &reading, const std::string &target);

#endif
