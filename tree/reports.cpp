#include "tree/reports.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "lib/channel.h"
#include "tree/graph.h"
#include "tree/report.h"

namespace {

const NetNode &rootOf(const Area &area, const TreeSettings &settings) {
  return area.root ? *area.root : settings.defaultRoot;
}

// An area's tree, its links still in the list: used flags the links it
// placed, in list order.
struct Grown {
  Node root;
  std::vector<char> used;
};

// Touches nothing but the new tree: the area's list is only read.
std::unique_ptr<Grown> grow(const TreeSettings &settings, const TreeMethod &method, const Area &area) {
  const NetNode &system = rootOf(area, settings);
  std::unique_ptr<Grown> tree(new Grown);
  tree->root.net = system.net;
  tree->root.node = system.node;
  method.grow(tree->root, area.links.get(), tree->used);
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
    if (!thread || order_.empty()) return;
    try {
      thread_ = std::thread(&Drawer::work, this);
    } catch (const std::system_error &) {
      // The trees are then grown and drawn on the caller's thread.
    }
  }

  // A thread waiting for a free block is let go by the closed channel and
  // draws the rest of its tree into nothing.
  ~Drawer() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    freeBlocks_.close();
    thread_.join();
  }

  std::vector<char> take() {
    skipLines();
    linesPending_ = true;
    if (!thread_.joinable()) {
      here_ = grow(settings_, method_, *order_[taken_++]);
      return here_->used;
    }
    Placed placed = placed_.pop();
    if (placed.failure) {
      linesPending_ = false;
      std::rethrow_exception(placed.failure);
    }
    return std::move(placed.used);
  }

  // False when a write failed (the rest is then skipped).
  bool writeLines(platform::File &file) {
    if (!linesPending_) return true;
    if (!thread_.joinable()) {
      linesPending_ = false;
      bool ok = drawNode(file, &here_->root, 1, fillOf(settings_.shift), settings_.charset);
      here_.reset();
      return ok;
    }
    bool ok = true;
    Lines lines;
    while (nextLines(lines)) {
      ok = ok && file.write(lines.block->data(), lines.block->size());
      freeBlocks_.push(lines.block);
    }
    return ok;
  }

  void skipLines() {
    if (!linesPending_) return;
    if (!thread_.joinable()) {
      linesPending_ = false;
      here_.reset();
      return;
    }
    Lines lines;
    while (nextLines(lines)) freeBlocks_.push(lines.block);
  }

 private:
  struct Placed {
    std::vector<char> used;
    std::exception_ptr failure;
  };
  struct Lines {
    std::string *block;  // null: the tree's lines end
    std::exception_ptr failure;
  };

  // The next block of the tree's lines; false at their end.
  bool nextLines(Lines &lines) {
    lines = lines_.pop();
    if (lines.failure) {
      linesPending_ = false;
      std::rethrow_exception(lines.failure);
    }
    if (lines.block) return true;
    linesPending_ = false;
    return false;
  }

  void work() {
    for (const Area *area : order_) {
      if (stopping_) return;
      growAndDraw(*area);
    }
  }

  // A failure goes where the caller takes the next thing from this tree.
  void growAndDraw(const Area &area) {
    std::unique_ptr<Grown> tree;
    try {
      tree = grow(settings_, method_, area);
      placed_.push(Placed{tree->used, nullptr});
    } catch (...) {
      placed_.push(Placed{{}, std::current_exception()});
      return;
    }
    try {
      drawTree(
          [this](std::string &block) {
            std::string *fresh = freeBlocks_.pop();
            if (!fresh) return false;
            fresh->clear();
            fresh->swap(block);
            lines_.push(Lines{fresh, nullptr});
            return true;
          },
          &tree->root, 1, fillOf(settings_.shift), settings_.charset);
      lines_.push(Lines{nullptr, nullptr});
    } catch (...) {
      lines_.push(Lines{nullptr, std::current_exception()});
    }
  }

  const TreeSettings &settings_;
  const TreeMethod &method_;
  const std::vector<const Area *> order_;
  std::size_t taken_ = 0;  // without a thread: trees grown
  Channel<Placed> placed_;
  Channel<Lines> lines_;
  Channel<std::string *> freeBlocks_;  // closed: stop drawing
  std::string blocks_[2];
  std::atomic<bool> stopping_{false};
  bool linesPending_ = false;      // lines of the tree taken are still to come
  std::unique_ptr<Grown> here_;    // without a thread: the tree taken
  std::thread thread_;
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
  if (area.links) dropUsed(*area.links, used);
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
