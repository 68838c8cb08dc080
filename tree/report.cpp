#include "tree/report.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lib/str.h"

namespace {

const char kVertical = '\xB3';
const char kCorner = '\xC0';
const char kTee = '\xC3';
const char kHorizontal = '\xC4';

struct Pending {
  const Node *node;
  std::uint32_t nextChild;
};

// Lines are gathered into blocks of about this size before they are
// written, so that a report costs a few writes whatever its line lengths.
constexpr std::size_t kBlockBytes = 256 * 1024;

// The number of nodes in the subtree below top, top itself aside.
std::uint64_t nodesBelow(const Tree &tree, const Node &top) {
  std::uint64_t count = 0;
  std::vector<const Node *> pending{&top};
  while (!pending.empty()) {
    const Node &next = *pending.back();
    pending.pop_back();
    count += next.childCount;
    for (std::uint32_t i = 0; i < next.childCount; i++) pending.push_back(&tree.child(next, i));
  }
  return count;
}

// One drawNode pass, walking the tree with an explicit stack so that a
// deep tree needs no deep recursion. depth_ is the level of the line being
// printed, 1 for the root; entry i of lastAtLevel_ is set while the node
// printed at level i + 1 on the current branch is the last child of its
// parent. The columns of the levels above the current one are kept as
// text, one column added per level entered and taken off on leaving it: a
// level's flag does not change while the nodes below it are printed.
class TreePrinter {
 public:
  TreePrinter(const ReportSink &sink, const Tree &tree, int fill, Charset charset)
      : sink_(sink),
        tree_(tree),
        charset_(charset),
        fill_(std::clamp(fill, 0, kWidestFill)),
        branchFill_(static_cast<std::size_t>(fill_), kHorizontal) {
    block_.reserve(kBlockBytes + 256);
  }

  bool print(int last) {
    enter(&tree_.root(), last);
    while (!path_.empty()) {
      Pending &top = path_.back();
      std::uint32_t count = top.node->childCount;
      if (top.nextChild < count) {
        std::uint32_t index = top.nextChild++;
        enter(&tree_.child(*top.node, index), index == count - 1 ? 1 : 0);
      } else {
        leave();
      }
    }
    return writeBlock();
  }

 private:
  // Below the deepest level drawn, the node's children are not walked: one
  // line stands for them.
  void enter(const Node *node, int last) {
    beginLine(last);
    // Written in place: two numbers and their separators take 24 bytes at most.
    std::size_t at = block_.size();
    block_.resize(at + 24);
    char *text = &block_[at];
    text += formatDecimal(text, node->net);
    *text++ = '/';
    text += formatDecimal(text, node->node);
    *text++ = '\n';
    block_.resize(static_cast<std::size_t>(text - block_.data()));
    if (block_.size() >= kBlockBytes) writeBlock();
    if (last) setLevelFlag(depth_ - 1, 1);
    if (depth_ >= 1) addLevelColumn(depth_ - 1);
    depth_++;
    std::uint32_t children = node->childCount;
    if (depth_ > kDrawnLevels && children > 0) {
      summarise(*node);
      path_.push_back(Pending{node, children});
    } else {
      path_.push_back(Pending{node, 0});
    }
  }

  // The line a level below node that stands for its whole subtree.
  void summarise(const Node &node) {
    std::uint64_t below = nodesBelow(tree_, node);
    beginLine(1);
    block_ += "... ";
    block_ += std::to_string(below);
    block_ += below == 1 ? " more system below" : " more systems below";
    endLine();
  }

  void beginLine(int last) {
    block_ += columns_;
    block_ += last ? kCorner : kTee;
    block_ += branchFill_;
  }

  void endLine() {
    block_ += '\n';
    if (block_.size() >= kBlockBytes) writeBlock();
  }

  void leave() {
    path_.pop_back();
    depth_--;
    setLevelFlag(depth_ - 1, 0);
    if (depth_ >= 1) columns_.resize(columns_.size() - static_cast<std::size_t>(fill_ + 1));
  }

  // The column a level takes on the lines below its node: a vertical line
  // while further siblings follow, else a blank, then the fill.
  void addLevelColumn(int level) {
    bool lastOnBranch = level >= 0 && static_cast<std::size_t>(level) < lastAtLevel_.size() &&
                        lastAtLevel_[static_cast<std::size_t>(level)];
    columns_ += lastOnBranch ? ' ' : kVertical;
    columns_.append(static_cast<std::size_t>(fill_), ' ');
  }

  void setLevelFlag(int level, bool value) {
    if (level < 0) return;
    if (static_cast<std::size_t>(level) >= lastAtLevel_.size())
      lastAtLevel_.resize(static_cast<std::size_t>(level) + 1);
    lastAtLevel_[static_cast<std::size_t>(level)] = value;
  }

  // The sink may take the block and leave another in its place.
  bool writeBlock() {
    if (charset_ == Charset::kCp437) {
      ok_ = sink_(block_) && ok_;
    } else {
      converted_.clear();
      appendInCharset(converted_, block_.data(), block_.size(), charset_);
      ok_ = sink_(converted_) && ok_;
    }
    block_.clear();
    if (block_.capacity() < kBlockBytes) block_.reserve(kBlockBytes + 256);
    return ok_;
  }

  const ReportSink &sink_;
  const Tree &tree_;
  Charset charset_;
  int fill_;
  std::string branchFill_;
  int depth_ = 1;
  std::vector<bool> lastAtLevel_;
  std::string columns_;
  std::string block_;
  std::string converted_;
  std::vector<Pending> path_;
  bool ok_ = true;
};

}  // namespace

// A tree of links links has at most links + 1 systems, each on a line
// and each with at most one summary line below; no line is deeper than a
// level below the levels drawn, and none holds more than a summary's text
// or two numbers beside its columns; a line end takes two bytes in text
// mode.
std::uint64_t mostTreeBytes(std::size_t links, int fill, Charset charset) {
  constexpr std::uint64_t kMostText = 44;  // "... N more systems below", N of 20 digits
  const std::uint64_t column = static_cast<std::uint64_t>(std::clamp(fill, 0, kWidestFill)) + 1;
  const std::uint64_t line = mostCharBytes(charset) * ((kDrawnLevels + 1) * column + kMostText) + 2;
  return 2 * (static_cast<std::uint64_t>(links) + 1) * line;
}

int mostCharBytes(Charset charset) { return charset == Charset::kUtf8 ? 3 : 1; }

int fillOf(int shift) { return shift > kWidestFill ? kWidestFill : shift - 1; }

bool drawTree(const ReportSink &sink, const Tree *tree, int last, int fill, Charset charset) {
  if (!tree) return true;
  return TreePrinter(sink, *tree, fill, charset).print(last);
}

bool drawNode(platform::File &file, const Tree *tree, int last, int fill, Charset charset) {
  return drawTree([&file](std::string &block) { return file.write(block.data(), block.size()); }, tree, last, fill,
                  charset);
}
