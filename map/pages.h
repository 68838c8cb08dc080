// The files of the map: per area DOT, JSON and an HTML page (with the
// SVG that dot made from the DOT), and the index of all areas.
#ifndef ETRAIL_MAP_PAGES_H
#define ETRAIL_MAP_PAGES_H

#include <cstdint>
#include <string>
#include <vector>

#include "map/analysis.h"
#include "map/merge.h"

// One area as written.
struct AreaFiles {
  const MapArea *area;
  AreaAnalysis analysis;
  std::string stem;        // files "area-STEM.dot", ".json", ".html", ".svg"
  std::string svg;         // the picture; empty: none
  std::string noPicture;   // why there is none
};

std::string areaFileName(const AreaFiles &a, const char *extension);

std::string dotText(const AreaFiles &a);
std::string jsonText(const Map &map, const AreaFiles &a, std::uint32_t stoppedDays);
std::string areaPage(const Map &map, const AreaFiles &a, std::uint32_t stoppedDays);
std::string indexPage(const Map &map, const std::vector<AreaFiles> &areas, std::uint32_t stoppedDays);

// Unique stems for the areas (fileStem, with "-2", "-3", ... where two
// would be alike).
void assignStems(std::vector<AreaFiles> &areas);

#endif
