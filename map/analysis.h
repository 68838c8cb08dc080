// What an area's map tells: whom each exporting node depends on, loops,
// stopped feeds, and the systems with their days and observers.
#ifndef ETRAIL_MAP_ANALYSIS_H
#define ETRAIL_MAP_ANALYSIS_H

#include <cstdint>
#include <vector>

#include "map/merge.h"

// A system that every feed path to an exporting node passes for some
// other systems: their mail reaches the node only through it.
struct Dependency {
  std::uint64_t system;   // vertex (system.h)
  std::uint32_t through;  // how many systems' mail reaches the node only through it
};

struct NodeDependencies {
  std::uint32_t exporter;             // index into Map::exporters
  bool inGraph;                       // the node is a system of the area's links
  std::vector<Dependency> systems;    // most systems first, then by address
};

struct SystemInfo {
  std::uint64_t vertex;
  std::uint32_t lastSeen;                 // latest day of its links (a point: its boss's)
  std::vector<std::uint32_t> seenBy;      // exporters that saw any of its links, ascending
  bool exporter;                          // it exported the area
};

struct AreaAnalysis {
  std::vector<SystemInfo> systems;                 // by vertex
  std::vector<NodeDependencies> dependencies;      // per carrier, in exporter order
  std::vector<std::vector<std::uint64_t>> loops;   // each sorted; by their first system
  std::vector<std::uint32_t> stopped;              // indexes of links into MapArea::links
  // Points of exporting nodes, each fed by its boss: (boss, point).
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pointFeeds;
};

// A feed is stopped when its day lies more than stoppedDays before the
// area's newest day.
AreaAnalysis analyseArea(const Map &map, const MapArea &area, std::uint32_t stoppedDays);

#endif
