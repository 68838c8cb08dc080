// The files of the map: per area DOT, JSON and an HTML page (with the
// SVG that dot made from the DOT), and the index of all areas. Each is
// written into a TextOut as it is made.
#ifndef ETRAIL_MAP_PAGES_H
#define ETRAIL_MAP_PAGES_H

#include <cstdint>
#include <string>
#include <vector>

#include "map/analysis.h"
#include "map/merge.h"
#include "map/text_out.h"

// One area as written.
struct AreaFiles {
  const MapArea *area;
  AreaAnalysis analysis;
  std::string stem;        // files "area-STEM.dot", ".json", ".html", ".svg"
  std::string svg;         // the picture; empty: none
  std::string noPicture;   // why there is none
  std::vector<std::string> names;  // systemName of each of analysis.systems, while the files are written
  bool written = false;    // its page was written: the index links to it
  // Kept for the index once the analysis and the picture are let go.
  std::size_t systemCount = 0, stoppedCount = 0;
  bool hasPicture = false;
};

// What every file of one map shares.
struct MapFacts {
  std::uint32_t stoppedDays;
  std::string made;  // the map's time, "YYYY-MM-DD HH:MM:SS UTC"
};

// The reason of an area without a picture when dot is not installed.
extern const char kNoDot[];

// At most this many lines of each node's tree on a page, and of all the
// nodes' trees together: the trees of the nodes after are left out.
constexpr std::size_t kTreeLines = 2000;
constexpr std::size_t kTreeLinesPerPage = 20000;

std::string areaFileName(const AreaFiles &a, const char *extension);

void writeDot(TextOut &out, const AreaFiles &a);
void writeJson(TextOut &out, const Map &map, const AreaFiles &a, const MapFacts &facts);
void writeAreaPage(TextOut &out, const Map &map, const AreaFiles &a, const MapFacts &facts);
// Links only the areas whose page was written.
void writeIndexPage(TextOut &out, const Map &map, const std::vector<AreaFiles> &areas, const MapFacts &facts);

// Unique stems for the areas (fileStem, with "-2", "-3", ... where two
// would be alike).
void assignStems(std::vector<AreaFiles> &areas);

#endif
