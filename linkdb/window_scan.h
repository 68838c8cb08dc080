// WindowScan: the packet scan as plain loops over windows of files.
#ifndef ETRAIL_LINKDB_WINDOW_SCAN_H
#define ETRAIL_LINKDB_WINDOW_SCAN_H

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "linkdb/area_table.h"
#include "linkdb/loops.h"
#include "linkdb/merge_method.h"
#include "linkdb/packet_parser.h"
#include "linkdb/scan_input.h"
#include "linkdb/scanned_file.h"

// The files of the list are taken kWindowFiles at a time. A window's files
// are parsed in parallel, each into a ScannedFile of its own, its messages
// grouped by area; then one pass on the caller's thread takes them in list
// order: progress, log entries and complaints, counts, the packets to
// delete, and each file's group of messages put to its area. Then each
// area that the window touched is merged by one thread (parallelFor,
// lib/parallel.h), its messages taken from its groups, while the next
// window's files are parsed beside it. So an area's messages are merged
// in list order, every line comes in the order of a one-thread scan, and
// the outcome is the same at any number of threads. At most two windows'
// results are held at once.
class WindowScan {
 public:
  static constexpr std::size_t kWindowFiles = 32;

  // names: the files of directory to read, in scan order (with Bundles a
  // bundle's name stands for its packets); threads 0: everything on the
  // caller's thread.
  WindowScan(const ScanInput &in, const MergeMethod &merge, const std::string &directory, const std::vector<std::string> &names,
             unsigned threads);
  ~WindowScan();
  WindowScan(const WindowScan &) = delete;
  WindowScan &operator=(const WindowScan &) = delete;

  // Scans every file, adding to found's counts and packets read; each
  // area's list, days and newCount are complete when it returns. Throws
  // what any thread threw, once every thread has ended.
  void scanAll(ScanResult &found);

  // Hands the loops that each area's messages showed to loops, which has
  // recorded none of them.
  void handLoops(LoopRecorder &loops);

 private:
  struct AreaState;
  struct Window;

  void step(Window &merging, Window &parsing);
  void parse(const std::string &name, ScannedFile &out);
  void mergeArea(std::size_t area, const Window &window);
  void take(Window &window, ScanResult &found);

  const ScanInput &in_;
  const MergeMethod &merge_;
  const std::string directory_;
  const std::vector<std::string> &names_;
  const unsigned threads_;
  const AreaTable areasByTag_;
  std::vector<AreaState> areas_;
  // One parser per thread, each taken for a file and put back after it.
  std::vector<std::unique_ptr<PacketParser>> parsers_;
  std::vector<PacketParser *> freeParsers_;
  std::mutex parsersLock_;
};

#endif
