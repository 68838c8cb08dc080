// The merged map: per area, every link any export holds.
#ifndef ETRAIL_MAP_MERGE_H
#define ETRAIL_MAP_MERGE_H

#include <cstdint>
#include <utility>
#include <string>
#include <vector>

#include "map/export_reader.h"

// An exporting system; exports of the same net, node and point are one,
// with or without a zone in their node line.
struct Exporter {
  NodeAddress node;    // its zone: of the latest export that gives one
  std::uint32_t made;  // the latest of its exports' days
  std::string madeAt;  // the made line of its latest export, as given
  std::string text;    // node.text()
};

struct MergedLink {
  std::uint32_t from, to;  // packed net/node (system.h)
  std::uint32_t day;       // the latest day any export gives
  std::uint32_t seenBegin, seenEnd;  // its exporters: MapArea::seenBy[seenBegin, seenEnd)
};

// A loop that mail ran, as exporters saw it: the systems in PATH order as
// first given, the first again at the end.
struct MapLoop {
  std::vector<std::uint32_t> systems;  // packed net/node
  std::uint32_t day;                   // the latest any exporter saw it
  // Exporters that saw it, ascending, each with the last day it saw it;
  // the same loop begun at another of its systems is the same loop.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> seenBy;
};

struct MapArea {
  std::string tag;  // as the first export that has it writes it
  std::string key;  // the tag in capitals: tags are alike in either case
  std::vector<MergedLink> links;       // sorted by sender, then receiver
  std::vector<std::uint32_t> seenBy;   // indexes into Map::exporters, ascending per link
  std::vector<std::uint32_t> seenDays; // beside seenBy: the last day that exporter saw the link
  std::vector<std::uint32_t> carriers; // exporters whose export has the area, ascending
  std::uint32_t newest = 0;            // latest day of its links; 0: none
  // Exporters with a root of their own for the area, ascending, each with
  // the root (the latest export's): the exporter stands there in the map.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> roots;
  std::vector<int> rootZones;          // beside roots: the root's zone as exported; 0: none given
  std::vector<MapLoop> loops;          // as first seen, in command-line order
};

struct Map {
  std::vector<Exporter> exporters;  // sorted by node address
  std::vector<MapArea> areas;       // sorted by key
};

// Merges the exports, emptying their areas on the way. Only the areas
// whose keys are in onlyKeys when it is not empty, on threads as
// parallelFor (lib/parallel.h) runs them.
Map mergeExports(std::vector<Export> &exports, const std::vector<std::string> &onlyKeys, unsigned threads);

// The tag in capitals (ASCII).
std::string areaKey(const std::string &tag);


#endif
