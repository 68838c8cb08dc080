// TreeBuilder: builds and draws the trees of a run's areas on a thread of
// its own, an area ahead of the caller, who writes the files.
#ifndef ETRAIL_TREE_TREE_BUILDER_H
#define ETRAIL_TREE_TREE_BUILDER_H

#include <atomic>
#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lib/channel.h"
#include "linkdb/area.h"
#include "linkdb/run.h"
#include "platform/file_system.h"
#include "tree/report.h"

// Building a tree and putting its report lines together is work for the
// processor, writing a database and a report work for the disk: with the
// trees built and drawn on a thread of their own while the caller writes
// the files, the two overlap, and every file is still written by the
// caller, in order. The thread takes the areas in the order queued: it
// builds each tree with buildTree, hands over which links it placed, then
// the report's lines in blocks (two in turn, so memory stays fixed), and
// destroys the tree. The caller takes, per area in the same order, the
// links placed (take), then the lines (writeLines, or skipLines where the
// report is not written). From queue until take, an area's list may be
// read by the caller but not changed. Without a thread (where none can be
// started) take builds the tree and writeLines draws it on the caller's.
class TreeBuilder {
 public:
  explicit TreeBuilder(const Run &run, const TreeMethod &method = indexedTree());
  // Stops the thread; what is queued and not taken is dropped.
  ~TreeBuilder();
  TreeBuilder(const TreeBuilder &) = delete;
  TreeBuilder &operator=(const TreeBuilder &) = delete;

  void queue(const Area &area);

  // The links placed by the tree of the area queued first of those not yet
  // taken, one flag per link in list order; waits for them, and throws
  // what building the tree threw.
  std::vector<char> take();

  // Writes the lines of the tree last taken to file, as drawNode does;
  // false when a write failed (the rest is then skipped). Throws what
  // drawing threw.
  bool writeLines(platform::File &file);
  // Skips the lines of the tree last taken that writeLines did not write.
  void skipLines();

 private:
  struct Placed {
    std::vector<char> used;
    std::exception_ptr failure;
  };
  struct Lines {
    std::string *block;  // null: the tree's lines end
    std::exception_ptr failure;
  };

  void work();
  void buildAndDraw(const Area &area);
  bool nextLines(Lines &lines);

  const Run &run_;
  const TreeMethod &method_;
  Channel<const Area *> jobs_;  // null: stop
  Channel<Placed> placed_;
  Channel<Lines> lines_;
  Channel<std::string *> freeBlocks_;  // null: stop drawing
  std::string blocks_[2];
  std::atomic<bool> stopping_{false};
  bool linesPending_ = false;  // lines of the tree taken are still to come
  std::deque<const Area *> waiting_;  // without a thread: queued, not built
  std::unique_ptr<BuiltTree> here_;   // without a thread: the tree taken
  std::thread thread_;
};

#endif
