#include "driver/write_back.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lib/parallel.h"
#include "lib/str.h"
#include "linkdb/database.h"
#include "linkdb/loop_file.h"
#include "platform/platform.h"
#include "tree/reports.h"

namespace {

// The blocks that writing an area takes from the system rather than from
// the heap: its trees and report lines, not its small strings.
constexpr std::size_t kAreaBlockBytes = 64 * 1024;

// Something an area says, kept until it is its turn.
struct Said {
  enum Where { kConsole, kError, kComplaint, kLog } where;
  std::string text;
};

// What the areas said, handed on in area order as each area is done.
class InOrder {
 public:
  InOrder(const Run &run, std::size_t areas) : run_(run), said_(areas), done_(areas, false) {}

  std::vector<Said> &of(std::size_t area) { return said_[area]; }

  // The area is done: it and every done area after it are said, from the
  // first not said yet on.
  void done(std::size_t area) {
    std::lock_guard<std::mutex> lock(mutex_);
    done_[area] = true;
    while (next_ < done_.size() && done_[next_]) sayNext();
  }

  // After a failure, once no area is being written: the area that failed,
  // first of those not done, says what it had said.
  void sayFailed() {
    std::lock_guard<std::mutex> lock(mutex_);
    while (next_ < done_.size() && done_[next_]) sayNext();
    if (next_ < done_.size()) sayNext();
  }

 private:
  // Taken before it is said: a failure while saying it never says it twice.
  void sayNext() {
    std::vector<Said> taken = std::move(said_[next_++]);
    for (const Said &said : taken) {
      switch (said.where) {
        case Said::kConsole:
          run_.say(said.text.c_str());
          break;
        case Said::kError:
          std::fputs(said.text.c_str(), platform::consoleErr());
          break;
        case Said::kComplaint:
          run_.voice().complainText(true, said.text);
          break;
        case Said::kLog:
          run_.logFile->put("%s", said.text.c_str());
          break;
      }
    }
  }

  const Run &run_;
  std::mutex mutex_;
  std::vector<std::vector<Said>> said_;
  std::vector<bool> done_;
  std::size_t next_ = 0;
};

std::string formatted(const char *fmt, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 1, 2)))
#endif
    ;
std::string formatted(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string text = formatText(fmt, args);
  va_end(args);
  return text;
}

// The notices that writing a file gave, taken.
void sayNotices(std::vector<Said> &said, std::string &notices) {
  if (!notices.empty()) said.push_back(Said{Said::kError, std::move(notices)});
  notices.clear();
}

void sayUnwritten(std::vector<Said> &said, const std::string &name) {
  said.push_back(Said{Said::kComplaint, "Can not write file " + name + "\n"});
}

// One area written back, as writeDatabases says; false when its database
// was not written.
bool writeArea(const Run &run, Area &area, Reports *reports, std::vector<Said> &said) {
  said.push_back(Said{Said::kConsole, "."});
  if (area.unread) {
    // Written back, the part read would replace the whole database.
    area.dbFile.reset();
    return false;
  }
  std::string notices;
  // The links go to a new file that replaces the database: the old one
  // need not be open again, with Files or without.
  bool written = writeLinks(area, run.files, &notices);
  sayNotices(said, notices);
  if (!written) sayUnwritten(said, databaseName(area));
  area.dbFile.reset();
  bool loopsWritten = writeLoops(area, run.files, &notices);
  sayNotices(said, notices);
  if (!loopsWritten) sayUnwritten(said, loopFileName(area));
  if (run.logAt(1))
    said.push_back(Said{Said::kLog, formatted("Deb1: area: %30s  %6d - %3d new, %3d deleted\n", area.tag.c_str(),
                                              static_cast<int>(area.links.size()), area.newCount, area.deletedCount)});
  if (reports) {
    reports->write(area, &notices);
    sayNotices(said, notices);
  }
  return written && loopsWritten;
}

// Areas are written at once only where neither the disk's room nor the
// process's descriptors can run out for it: otherwise which file fails
// would depend on the files written beside it. Each thread holds one file
// at a time, in the place of its area's database, and may need another
// descriptor for a moment (the C library's own); the room counted is what
// every file of every area could take, as if no old file were freed.
unsigned writingThreads(const Run &run, const Reports *reports, unsigned threads) {
  if (threads <= 1) return 0;
  std::size_t spare = platform::spareDescriptors() / 2;
  if (spare < threads) threads = static_cast<unsigned>(spare);
  if (threads <= 1) return 0;
  // The blocks a file may take beyond its bytes, its entry in the directory.
  constexpr std::uint64_t kFileSlack = 64 * 1024;
  std::uint64_t most = 0;
  for (int i = 0; i < run.areas.count; i++) {
    const Area &area = *run.areas[i];
    if (area.unread) continue;
    most += area.links.size() * kLinkRecordSize + loopFileSize(area.loops) + 4 * kFileSlack;
    if (reports) most += reports->mostBytes(area);
  }
  std::uint64_t room = 0;
  return run.files.freeBytes("", room) && room >= most ? threads : 0;
}

TreeSettings treeSettings(const RunSettings &settings) {
  return TreeSettings{settings.defaultRoot, settings.shift, settings.charset, settings.graph};
}

}  // namespace

bool writeDatabases(Run &run, const TreeMethod &treeMethod, unsigned threads) {
  // What the scan's threads freed is of no use to the areas' writing, each
  // thread's of its own; and the blocks of an area (its tree, its report's
  // lines) go back when it is done, so that the writing holds the areas'
  // blocks of the moment, not each thread's largest.
  platform::releaseFreeMemory();
  platform::returnBlocksWhenFreedFrom(kAreaBlockBytes);
  std::unique_ptr<Reports> reports;
  if (run.settings.drawTrees)
    reports.reset(new Reports(run.files, treeSettings(run.settings), run.today.dayNumber, treeMethod));
  const std::size_t count = static_cast<std::size_t>(run.areas.count);
  InOrder inOrder(run, count);
  std::vector<char> written(count, 0);
  try {
    parallelFor(count, writingThreads(run, reports.get(), threads), [&](std::size_t i) {
      written[i] = writeArea(run, *run.areas[static_cast<int>(i)], reports.get(), inOrder.of(i));
      inOrder.done(i);
    });
  } catch (...) {
    inOrder.sayFailed();
    throw;
  }
  for (char ok : written)
    if (!ok) return false;
  return true;
}
