// Reports: the one way a run's reports and pictures are written.
#ifndef ETRAIL_TREE_REPORTS_H
#define ETRAIL_TREE_REPORTS_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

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

// The reports of a run's areas. write grows an area's tree with the method
// given and, with Graph, writes its picture (tree/graph.h) to "%d.dtn",
// which replaces "%d.dot"; drops the links the tree placed from the list
// and gives their room back; then draws the report into "%d.ptn" as it
// goes, which replaces "%d.pth" only when written whole. A report or a
// picture that cannot be written is skipped silently, keeping the old one.
// write may be called from several threads at once, each for an area of
// its own; the trees held at once count heldLinks links at most, but for
// an area larger than that, whose tree is then the only one held: a call
// waits until its area fits. The bytes are the same whatever the calls'
// order or threads. write throws what growing or drawing threw.
class Reports {
 public:
  static constexpr std::size_t kHeldLinks = 128 * 1024;

  Reports(platform::FileSystem &files, const TreeSettings &settings, std::uint32_t today,
          const TreeMethod &method = indexedTree(), std::size_t heldLinks = kHeldLinks);
  Reports(const Reports &) = delete;
  Reports &operator=(const Reports &) = delete;

  // The most bytes that write can put in the area's picture and report.
  std::uint64_t mostBytes(const Area &area) const;

  // Writes the area's picture and report. A link that may not be followed
  // is said in notices (null: on standard error), as platform::writeReplacing
  // says it.
  void write(Area &area, std::string *notices = nullptr);

 private:
  // The links of the trees held, waited for as write says.
  class Held {
   public:
    explicit Held(std::size_t most) : most_(most) {}
    void take(std::size_t links);
    void give(std::size_t links);

   private:
    const std::size_t most_;
    std::size_t held_ = 0;
    std::uint64_t nextTurn_ = 0;  // of the next call to take
    std::uint64_t serving_ = 0;   // the turn that may take next
    std::mutex mutex_;
    std::condition_variable freed_;
  };

  platform::FileSystem &files_;
  const TreeSettings settings_;
  const std::uint32_t today_;
  const TreeMethod &method_;
  Held held_;
};

#endif
