// TreeBuilder: builds the trees of a run's areas on a thread of its own,
// an area ahead of the caller, who writes and draws them.
#ifndef ETRAIL_TREE_TREE_BUILDER_H
#define ETRAIL_TREE_TREE_BUILDER_H

#include <deque>
#include <exception>
#include <memory>
#include <thread>

#include "lib/channel.h"
#include "linkdb/area.h"
#include "linkdb/run.h"
#include "tree/report.h"

// Building a tree is work for the processor, writing a database and a
// report work for the disk: with the next area's tree built while the
// caller writes the current one's files, the two overlap. The thread takes
// the areas in the order queued and builds each tree with buildTree; the
// caller takes the trees in the same order. From queue until its tree is
// taken, an area's list may be read by the caller but not changed. A tree
// handed back with discard is destroyed on the thread too. The caller
// bounds the trees alive by queueing an area only shortly before it takes
// its tree. Without a thread (where none can be started) take builds the
// tree itself and discard destroys it at once.
class TreeBuilder {
 public:
  explicit TreeBuilder(const Run &run);
  // Stops the thread once it has done what is queued; trees not taken are
  // destroyed.
  ~TreeBuilder();
  TreeBuilder(const TreeBuilder &) = delete;
  TreeBuilder &operator=(const TreeBuilder &) = delete;

  void queue(const Area &area);
  // The tree of the area queued first of those not yet taken; waits for
  // it, and throws what building it threw.
  std::unique_ptr<BuiltTree> take();
  void discard(std::unique_ptr<BuiltTree> tree);

 private:
  struct Job {
    const Area *area;   // to build; null with neither: stop
    BuiltTree *unused;  // to destroy
  };
  struct Result {
    std::unique_ptr<BuiltTree> tree;
    std::exception_ptr failure;
  };

  void work();
  Result build(const Area &area);

  const Run &run_;
  Channel<Job> jobs_;
  Channel<Result> results_;
  std::deque<const Area *> waiting_;  // without a thread: queued, not built
  std::thread thread_;
};

#endif
