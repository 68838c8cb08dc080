// The merged map: per area, every link any export holds.
#ifndef ETRAIL_MAP_MERGE_H
#define ETRAIL_MAP_MERGE_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "map/export_reader.h"

// An exporting system; exports with the same node line are one.
struct Exporter {
  NodeAddress node;
  std::uint32_t made;  // the latest of its exports
  std::string text;    // node.text()
};

struct MergedLink {
  std::uint32_t from, to;  // packed net/node (system.h)
  std::uint32_t day;       // the latest day any export gives
  std::uint32_t seenBegin, seenEnd;  // its exporters: MapArea::seenBy[seenBegin, seenEnd)
};

struct MapArea {
  std::string tag;  // as the first export that has it writes it
  std::string key;  // the tag in capitals: tags are alike in either case
  std::vector<MergedLink> links;       // sorted by sender, then receiver
  std::vector<std::uint32_t> seenBy;   // indexes into Map::exporters, ascending per link
  std::vector<std::uint32_t> carriers; // exporters whose export has the area, ascending
  std::uint32_t newest = 0;            // latest day of its links; 0: none
};

struct Map {
  std::vector<Exporter> exporters;  // sorted by node address
  std::vector<MapArea> areas;       // sorted by key
};

// Merges the exports, emptying their areas on the way. Only the areas
// whose keys are in onlyKeys when it is not empty. threads > 0.
Map mergeExports(std::vector<Export> &exports, const std::vector<std::string> &onlyKeys, unsigned threads);

// The tag in capitals (ASCII).
std::string areaKey(const std::string &tag);

// Runs work(i) for i from 0 to count - 1 on up to threads threads.
void forEachParallel(std::size_t count, unsigned threads, const std::function<void(std::size_t)> &work);

#endif
