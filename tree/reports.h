// Reports: the one way a run's reports and pictures are written.
#ifndef ETRAIL_TREE_REPORTS_H
#define ETRAIL_TREE_REPORTS_H

#include <cstdint>
#include <memory>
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
// grown with the method given and drawn by one code path, either on the
// caller's thread in write (threads 0) or on a thread of the object's own
// one area ahead (threads 1; also where no thread can be started); every
// file is written by the caller's thread, in order, and the bytes are the
// same either way. From construction until an area is written, its list
// may be read by the caller but not changed. write throws what growing or
// drawing threw, on whichever thread.
class Reports {
 public:
  Reports(platform::FileSystem &files, const TreeSettings &settings, std::uint32_t today,
          std::vector<const Area *> order, const TreeMethod &method = indexedTree(), unsigned threads = 1);
  ~Reports();
  Reports(const Reports &) = delete;
  Reports &operator=(const Reports &) = delete;

  // Writes the next area's picture and report; area is that area.
  void write(Area &area);

 private:
  class Drawer;
  platform::FileSystem &files_;
  const TreeSettings settings_;
  const std::uint32_t today_;
  std::unique_ptr<Drawer> drawer_;
};

#endif
