// Drawing a tree as the lines of a report (tree/reports.h writes the files).
#ifndef ETRAIL_TREE_REPORT_H
#define ETRAIL_TREE_REPORT_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/charset.h"
#include "platform/file_system.h"
#include "tree/node.h"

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

// The most bytes the lines of a tree of links links take, drawn with fill
// in charset (a report's heading aside), in text mode.
std::uint64_t mostTreeBytes(std::size_t links, int fill, Charset charset);

// The most bytes a character of code page 437 takes in charset.
int mostCharBytes(Charset charset);

// The fill of a tree level Shift columns wide: the characters behind its
// branch character, shift - 1, at most kWidestFill.
int fillOf(int shift);

// Prints the tree (null: nothing) to file, each level fill + 1 columns
// wide, in charset; last is 1 when its root is drawn as a last child (as
// in a report). False when a write failed.
bool drawNode(platform::File &file, const Tree *tree, int last, int fill, Charset charset = Charset::kCp437);

// drawNode with the blocks of lines handed to sink.
bool drawTree(const ReportSink &sink, const Tree *tree, int last, int fill, Charset charset);

#endif
