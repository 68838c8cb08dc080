// Drawing an area's tree into its report file "%d.pth".
#ifndef ETRAIL_TREE_REPORT_H
#define ETRAIL_TREE_REPORT_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/charset.h"
#include "linkdb/area.h"
#include "linkdb/run.h"
#include "platform/file_system.h"
#include "tree/node.h"
#include "tree/tree.h"

// Builds the area's tree below its root (or the run's default root),
// consuming the links it places, and writes the report to "%d.ptn", which
// replaces "%d.pth" only when written whole; a report that cannot be
// opened or written is skipped silently, keeping the old one. With the
// Graph setting the picture of all the area's links goes to "%d.dot" in
// the same way (tree/graph.h), before the placed links are consumed.
void draw(Run &run, Area &area);

// An area's tree built, its links still in the list: used flags the links
// it placed, in list order.
struct BuiltTree {
  Node root;
  std::vector<char> used;
};

// The steps of draw, for a caller that builds the tree elsewhere. buildTree
// builds the area's tree with method, touching nothing but the new tree: the area's
// list is only read. placeLinks writes the picture and consumes the links
// placed (used, as buildTree gave it for the list as it is). writeReport
// writes the report, lines writing the tree's lines after the heading.
std::unique_ptr<BuiltTree> buildTree(const Run &run, const Area &area, const TreeMethod &method = indexedTree());
void placeLinks(Run &run, Area &area, const std::vector<char> &used);
void writeReport(Run &run, const Area &area, const std::function<bool(platform::File &)> &lines);

// Where the blocks of a drawn tree go, in order: a sink may take the block
// it is given, leaving an empty one in its place. False when it could not
// be written.
using ReportSink = std::function<bool(std::string &block)>;

// A report draws the levels down to kDrawnLevels (node is level 1). Where
// a system at that level has systems below it, one line a level deeper
// stands for them all: the branch of a last child, then "... N more
// systems below" ("system" for one), N the lines left out. So no set of
// links makes a line wider than kDrawnLevels + 1 levels, and a report has
// at most a line per link and the root.
constexpr int kDrawnLevels = 100;
// The widest fill drawn: a wider one is drawn as this one.
constexpr int kWidestFill = 255;

// The fill of a tree level Shift columns wide: the characters behind its
// branch character, shift - 1, at most kWidestFill.
int fillOf(int shift);

// Prints node and its subtree to file, each level fill + 1 columns wide,
// in charset; last is 1 when node is the last child of its parent (and
// for the root). False when a write failed.
bool drawNode(platform::File &file, Node *node, int last, int fill, Charset charset = Charset::kCp437);

// drawNode with the blocks of lines handed to sink.
bool drawTree(const ReportSink &sink, Node *node, int last, int fill, Charset charset);

#endif
