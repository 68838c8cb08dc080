// Reports: the one way a run's reports and pictures are written.
#ifndef ETRAIL_TREE_REPORTS_H
#define ETRAIL_TREE_REPORTS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lib/charset.h"
#include "linkdb/area.h"
#include "platform/file_system.h"
#include "tree/tree.h"

// What drawing takes of a run's settings.
struct TreeSettings {
  NetNode defaultRoot;                // the root of areas without their own
  int shift = 3;                      // Shift: columns per level, the branch character included
  Charset charset = Charset::kCp437;  // of the reports
  bool graph = false;                 // Graph: a picture "%d.dot" beside each report
};

// The reports of a run's areas, written one area at a time by write, in
// the order given at construction. For each area: with Graph its picture
// (tree/graph.h) goes to "%d.dtn", which replaces "%d.dot"; the links its
// tree placed are dropped from its list; its report goes to "%d.ptn", which
// replaces "%d.pth" only when written whole. A report or a picture that
// cannot be written is skipped silently, keeping the old one. The tree is
// grown with the method given and drawn by one code path: at the first
// write and whenever the trees drawn are used up, the trees of a window of
// the next areas are grown and drawn at once, each by one thread
// (parallelFor, lib/parallel.h), and held until their area is written. A
// window holds threads areas at most (one with threads 0 or 1), and more
// than one only while their links number kWindowLinks at most, so that
// memory stays bounded. Every file is written by the caller's thread, in order,
// and the bytes are the same at any number of threads. From construction
// until an area is written, its list may be read by the caller but not
// changed. write throws what growing or drawing threw, on whichever
// thread.
class Reports {
 public:
  Reports(platform::FileSystem &files, const TreeSettings &settings, std::uint32_t today,
          std::vector<const Area *> order, const TreeMethod &method = indexedTree(), unsigned threads = 0);
  ~Reports();
  Reports(const Reports &) = delete;
  Reports &operator=(const Reports &) = delete;

  static constexpr std::size_t kWindowLinks = 64 * 1024;

  // Writes the next area's picture and report; area is that area.
  void write(Area &area);

 private:
  struct Drawn;
  void drawWindow();

  platform::FileSystem &files_;
  const TreeSettings settings_;
  const std::uint32_t today_;
  const TreeMethod &method_;
  const std::vector<const Area *> order_;
  const unsigned threads_;
  std::vector<Drawn> drawn_;     // the window's trees
  std::size_t windowFirst_ = 0;  // the window's areas in order_: from here
  std::size_t windowEnd_ = 0;    // to before here
  std::size_t written_ = 0;      // areas written
};

#endif
