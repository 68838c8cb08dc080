#include "tree/report.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/settings.h"
#include "platform/platform.h"
#include "tree/tree.h"

int drawDepth = 1;

// Entries it does not hold yet count as clear.
std::vector<int> lastAtLevel;

namespace {

const char kVertical = '\xB3';
const char kCorner = '\xC0';
const char kTee = '\xC3';
const char kHorizontal = '\xC4';

int levelFlag(int level) {
  if (level < 0 || static_cast<std::size_t>(level) >= lastAtLevel.size()) return 0;
  return lastAtLevel[static_cast<std::size_t>(level)];
}

void setLevelFlag(int level, int value) {
  if (level < 0) return;
  if (static_cast<std::size_t>(level) >= lastAtLevel.size()) lastAtLevel.resize(static_cast<std::size_t>(level) + 1, 0);
  lastAtLevel[static_cast<std::size_t>(level)] = value;
}

// The column a level takes on the lines below its node: a vertical line while
// further siblings follow, else a blank, then the fill.
std::string levelColumn(int level, int fill) {
  std::string column(1, levelFlag(level) ? ' ' : kVertical);
  column.append(static_cast<std::size_t>(fill), ' ');
  return column;
}

// Appends value as "%d" prints it.
void appendDecimal(std::string &out, std::int32_t value) {
  char digits[11];
  int at = sizeof digits;
  std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  do {
    digits[--at] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  if (value < 0) out += '-';
  out.append(digits + at, sizeof digits - static_cast<std::size_t>(at));
}

struct Pending {
  Node *node;
  int nextChild;
};

// One drawNode pass, walking the tree with an explicit stack so that its
// depth is limited by memory only. The columns of the levels above the
// current one are kept as text, one column added per level entered and taken
// off on leaving it: a level's flag does not change while the nodes below it
// are printed.
class TreePrinter {
 public:
  explicit TreePrinter(std::FILE *file)
      : file_(file),
        fill_(indentWidth > 0 ? indentWidth : 0),
        branchFill_(static_cast<std::size_t>(fill_), kHorizontal) {
    for (int level = 0; level <= drawDepth - 2; level++) columns_ += levelColumn(level, fill_);
  }

  void print(Node *root, int last) {
    enter(root, last);
    while (!path_.empty()) {
      Pending &top = path_.back();
      int count = top.node->children ? top.node->children->count : 0;
      if (top.nextChild < count) {
        int index = top.nextChild++;
        enter((*top.node->children)[index], index == count - 1 ? 1 : 0);
      } else {
        leave();
      }
    }
  }

 private:
  // A node's line is put together and written at once: a tree has a line
  // per link, and a call per piece would cost more than the building.
  void enter(Node *node, int last) {
    line_.assign(columns_);
    line_ += last ? kCorner : kTee;
    line_ += branchFill_;
    appendDecimal(line_, node->net);
    line_ += '/';
    appendDecimal(line_, node->node);
    line_ += '\n';
    std::fwrite(line_.data(), 1, line_.size(), file_);
    if (last) setLevelFlag(drawDepth - 1, 1);
    if (drawDepth >= 1) columns_ += levelColumn(drawDepth - 1, fill_);
    drawDepth++;
    path_.push_back(Pending{node, 0});
  }

  void leave() {
    path_.pop_back();
    drawDepth--;
    setLevelFlag(drawDepth - 1, 0);
    if (drawDepth >= 1) columns_.resize(columns_.size() - static_cast<std::size_t>(fill_ + 1));
  }

  std::FILE *file_;
  int fill_;
  std::string branchFill_;
  std::string columns_;
  std::string line_;
  std::vector<Pending> path_;
};

}  // namespace

void drawNode(std::FILE *file, Node *node, int last) {
  if (!file || !node) return;
  TreePrinter(file).print(node, last);
}

void draw(Area &area) {
  Node &root = area.root ? *area.root : defaultRoot;
  lastAtLevel.clear();
  delete root.children;
  root.children = new tArray<Node>(32);
  setNode(root, area);

  // The report goes to a new file beside the old one, which it replaces
  // only when it was written whole: a full disk keeps the old report.
  char name[16], fresh[16];
  std::snprintf(name, sizeof name, "%d.pth", static_cast<int>(area.number));
  std::snprintf(fresh, sizeof fresh, "%d.ptn", static_cast<int>(area.number));
  std::FILE *file = std::fopen(fresh, "w");
  if (!file) return;
  std::fprintf(file, "/*{\n  Path for %s:\n", area.tag ? area.tag : "");
  drawNode(file, &root, 1);
  bool written = std::fflush(file) == 0 && !std::ferror(file);
  if (std::fclose(file) == 0 && written && platform::replaceFile(fresh, name)) return;
  platform::removeFile(fresh);
}
