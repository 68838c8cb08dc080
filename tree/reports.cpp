#include "tree/reports.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "lib/parallel.h"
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

// The trees of the areas, kept from growing until their area is written.
struct Reports::Drawn {
  std::unique_ptr<Grown> tree;
  std::string lines;  // the tree drawn, in the reports' charset
};

Reports::Reports(platform::FileSystem &files, const TreeSettings &settings, std::uint32_t today,
                 std::vector<const Area *> order, const TreeMethod &method, unsigned threads)
    : files_(files),
      settings_(settings),
      today_(today),
      method_(method),
      order_(std::move(order)),
      threads_(threads),
      drawn_(threads > 1 ? threads : 1) {}

Reports::~Reports() = default;

// The next window's trees, each grown and drawn by one thread.
void Reports::drawWindow() {
  windowFirst_ = written_;
  std::size_t count = 0, links = 0;
  while (count < drawn_.size() && written_ + count < order_.size() &&
         (count == 0 || links + order_[written_ + count]->links.size() <= kWindowLinks))
    links += order_[written_ + count++]->links.size();
  windowEnd_ = written_ + count;
  parallelFor(count, threads_, [this](std::size_t i) {
    Drawn &drawn = drawn_[i];
    drawn.tree = grow(settings_, method_, *order_[windowFirst_ + i]);
    drawn.lines.clear();
    drawTree(
        [&drawn](std::string &block) {
          drawn.lines += block;
          block.clear();
          return true;
        },
        &drawn.tree->tree, 1, fillOf(settings_.shift), settings_.charset);
  });
}

void Reports::write(Area &area) {
  if (written_ == windowEnd_) drawWindow();
  Drawn &drawn = drawn_[written_++ - windowFirst_];
  // The picture needs the links the tree places, before they go.
  if (settings_.graph) writeGraph(files_, today_, area, rootOf(area, settings_), drawn.tree->used);
  dropUsed(area.links, drawn.tree->used);
  drawn.tree.reset();
  // The report goes to a new file beside the old one, which it replaces
  // only when it was written whole: a full disk keeps the old report.
  char name[16], fresh[16];
  std::snprintf(name, sizeof name, "%d.pth", static_cast<int>(area.number));
  std::snprintf(fresh, sizeof fresh, "%d.ptn", static_cast<int>(area.number));
  std::string heading;
  static const char kHeading[] = "/*{\n  Path for ";
  appendInCharset(heading, kHeading, sizeof kHeading - 1, settings_.charset);
  appendInCharset(heading, area.tag.data(), area.tag.size(), settings_.charset);
  heading += ":\n";
  platform::writeReplacing(files_, fresh, name, "w", false, [&](platform::File &file) {
    return file.write(heading.data(), heading.size()) && file.write(drawn.lines.data(), drawn.lines.size());
  });
  std::string().swap(drawn.lines);
}
