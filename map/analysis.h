// What an area's map tells: whom each exporting node depends on over the
// live feeds, the loops mail ran, redundant routes, stopped feeds, and the
// systems with their zones, days and observers.
#ifndef ETRAIL_MAP_ANALYSIS_H
#define ETRAIL_MAP_ANALYSIS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "map/merge.h"

// At most this many systems are named behind one dependency; the counts
// are always whole.
constexpr std::size_t kBehindListed = 8;
// The dominators of an area's nodes cost the systems upstream of each; an
// area whose nodes together have more than this many is analysed for the
// nodes within it, in exporter order, and the rest are said to be skipped.
constexpr std::size_t kAnalysisBudget = 10000000;

// A system that every live feed path to an exporting node passes for some
// other systems: their mail reaches the node only through it.
struct Dependency {
  std::uint64_t system;   // vertex (system.h)
  std::uint32_t through;  // how many systems' mail reaches the node only through it
};

struct NodeDependencies {
  std::uint32_t exporter;           // index into Map::exporters
  std::uint64_t place;              // where the node stands: its own root for the area, else its address
  bool ownRoot;                     // place is the node's root for the area
  bool inGraph;                     // place is a system of the area's live links
  bool skipped;                     // not analysed: beyond kAnalysisBudget
  std::vector<Dependency> systems;  // most systems first, then by address
  // The node's dominator tree, compactly: each system with a dominator
  // other than the node, and that dominator (indexes into
  // AreaAnalysis::systems).
  std::vector<std::pair<std::uint32_t, std::uint32_t>> tree;
};

struct SystemInfo {
  std::uint64_t vertex;
  std::uint32_t lastSeen;             // latest day of its links (a point: its boss's)
  std::vector<std::uint32_t> seenBy;  // exporters that saw any of its links, ascending
  std::vector<int> zones;             // of those exporters (and its own), ascending; none: not known
  bool exporter;                      // an exporting node stands there
};

struct AreaAnalysis {
  std::vector<SystemInfo> systems;                           // by vertex
  std::vector<NodeDependencies> dependencies;                // per carrier, in exporter order
  // Sets of three or more systems that feed each other round a cycle of
  // three or more of them: mail has more than one way between them. Each
  // sorted; by their first system.
  std::vector<std::vector<std::uint64_t>> redundantRoutes;
  std::vector<std::uint32_t> stopped;                        // indexes of links into MapArea::links
  // Points of exporting nodes, each fed by its boss: (boss, point).
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pointFeeds;
};

// A feed is stopped when its day lies more than stoppedDays before the
// area's newest day; dependencies are those of the feeds that are not.
// The nodes analysed after budget (systems and links upstream of the
// nodes before) is spent are skipped.
AreaAnalysis analyseArea(const Map &map, const MapArea &area, std::uint32_t stoppedDays,
                         std::size_t budget = kAnalysisBudget);

// Roughly the bytes the area's analysis holds: its systems, their
// observers and each carrier's tree, for holding few analyses at once.
std::size_t analysisBytes(const MapArea &area);

// The systems whose mail reaches one node only through each of its
// dependencies, from the node's dominator tree.
class SystemsBehind {
 public:
  SystemsBehind(const AreaAnalysis &analysis, const NodeDependencies &node);
  // Up to kBehindListed of the systems below system, ascending.
  std::vector<std::uint64_t> of(std::uint64_t system) const;

 private:
  const AreaAnalysis &analysis_;
  std::vector<std::uint32_t> first_, children_;  // per system: children_[first_[s], first_[s + 1])
};

// The system's address as the map shows it: "ZONE:NET/NODE[.POINT]" with
// the one zone known, "Z1,Z2:..." where systems of several zones are merged
// (PATH lines do not tell them apart), the bare address with none.
std::string systemName(const SystemInfo &system);

#endif
