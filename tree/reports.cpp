#include "tree/reports.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "lib/channel.h"
#include "lib/stage.h"
#include "tree/graph.h"
#include "tree/report.h"

namespace {

const NetNode &rootOf(const Area &area, const TreeSettings &settings) {
  return area.root ? *area.root : settings.defaultRoot;
}

// An area's tree, its links still in the list: used flags the links it
// placed, in list order.
struct Grown {
  Tree tree;
  std::vector<char> used;
};

// Touches nothing but the new tree: the area's list is only read.
std::unique_ptr<Grown> grow(const TreeSettings &settings, const TreeMethod &method, const Area &area) {
  const NetNode &system = rootOf(area, settings);
  std::unique_ptr<Grown> tree(new Grown);
  tree->tree = Tree(system.net, system.node);
  method.grow(tree->tree, area.links, tree->used);
  return tree;
}

}  // namespace

// Grows and draws the trees of the areas in order: take gives the links
// placed by the next tree, then writeLines its lines (or skipLines drops
// them). With a thread, the thread grows each tree, hands over the links
// placed, then the lines in blocks, two in turn, so memory stays fixed;
// without one, take grows the tree and writeLines draws it.
class Reports::Drawer {
 public:
  Drawer(const TreeSettings &settings, const TreeMethod &method, std::vector<const Area *> order, bool thread)
      : settings_(settings), method_(method), order_(std::move(order)) {
    for (std::string &block : blocks_) freeBlocks_.push(&block);
    // Where no thread can be started the trees are grown and drawn here.
    if (thread && !order_.empty())
      threaded_ = thread_.start([this] { work(); },
                                [this] {
                                  placed_.close();
                                  lines_.close();
                                });
  }

  // A thread waiting for a free block is let go by the closed channel and
  // draws the rest of its tree into nothing.
  ~Drawer() {
    stopping_ = true;
    freeBlocks_.close();
  }

  std::vector<char> take() {
    skipLines();
    linesPending_ = true;
    if (!threaded_) {
      here_ = grow(settings_, method_, *order_[taken_++]);
      return here_->used;
    }
    std::vector<char> used;
    if (!placed_.next(used)) failed();
    return used;
  }

  // False when a write failed (the rest is then skipped).
  bool writeLines(platform::File &file) {
    if (!linesPending_) return true;
    if (!threaded_) {
      linesPending_ = false;
      bool ok = drawNode(file, &here_->tree, 1, fillOf(settings_.shift), settings_.charset);
      here_.reset();
      return ok;
    }
    bool ok = true;
    while (std::string *block = nextLines()) {
      ok = ok && file.write(block->data(), block->size());
      freeBlocks_.push(block);
    }
    return ok;
  }

  void skipLines() {
    if (!linesPending_) return;
    if (!threaded_) {
      linesPending_ = false;
      here_.reset();
      return;
    }
    while (std::string *block = nextLines()) freeBlocks_.push(block);
  }

 private:
  // The thread closed its channels before the caller's tree came: it
  // failed, and joining throws what it threw.
  [[noreturn]] void failed() {
    linesPending_ = false;
    thread_.join();
    throw std::logic_error("the tree drawing thread ended early");
  }

  // The next block of the tree's lines; null at their end.
  std::string *nextLines() {
    std::string *block = nullptr;
    if (!lines_.next(block)) failed();
    if (!block) linesPending_ = false;
    return block;
  }

  void work() {
    for (const Area *area : order_) {
      if (stopping_) return;
      growAndDraw(*area);
    }
  }

  void growAndDraw(const Area &area) {
    std::unique_ptr<Grown> tree = grow(settings_, method_, area);
    placed_.push(tree->used);
    drawTree(
        [this](std::string &block) {
          std::string *fresh = freeBlocks_.pop();
          if (!fresh) return false;
          fresh->clear();
          fresh->swap(block);
          lines_.push(fresh);
          return true;
        },
        &tree->tree, 1, fillOf(settings_.shift), settings_.charset);
    lines_.push(nullptr);
  }

  const TreeSettings &settings_;
  const TreeMethod &method_;
  const std::vector<const Area *> order_;
  std::size_t taken_ = 0;  // without a thread: trees grown
  Channel<std::vector<char>> placed_;
  Channel<std::string *> lines_;  // null: the tree's lines end
  Channel<std::string *> freeBlocks_;  // closed: stop drawing
  std::string blocks_[2];
  std::atomic<bool> stopping_{false};
  bool linesPending_ = false;      // lines of the tree taken are still to come
  std::unique_ptr<Grown> here_;    // without a thread: the tree taken
  bool threaded_ = false;
  StageThread thread_;  // last: joined before the channels go
};

Reports::Reports(platform::FileSystem &files, const TreeSettings &settings, std::uint32_t today,
                 std::vector<const Area *> order, const TreeMethod &method, unsigned threads)
    : files_(files), settings_(settings), today_(today) {
  drawer_.reset(new Drawer(settings_, method, std::move(order), threads > 0));
}

Reports::~Reports() = default;

void Reports::write(Area &area) {
  std::vector<char> used = drawer_->take();
  // The picture needs the links the tree places, before they go.
  if (settings_.graph) writeGraph(files_, today_, area, rootOf(area, settings_), used);
  dropUsed(area.links, used);
  // The report goes to a new file beside the old one, which it replaces
  // only when it was written whole: a full disk keeps the old report.
  char name[16], fresh[16];
  std::snprintf(name, sizeof name, "%d.pth", static_cast<int>(area.number));
  std::snprintf(fresh, sizeof fresh, "%d.ptn", static_cast<int>(area.number));
  std::string heading;
  static const char kHeading[] = "/*{\n  Path for ";
  appendInCharset(heading, kHeading, sizeof kHeading - 1, settings_.charset);
  if (area.tag) appendInCharset(heading, area.tag, std::strlen(area.tag), settings_.charset);
  heading += ":\n";
  platform::writeReplacing(files_, fresh, name, "w", false, [&](platform::File &file) {
    return file.write(heading.data(), heading.size()) && drawer_->writeLines(file);
  });
  drawer_->skipLines();
}
