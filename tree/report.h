// Drawing an area's tree into its report file "%d.pth".
#ifndef ETRAIL_TREE_REPORT_H
#define ETRAIL_TREE_REPORT_H

#include <cstdio>
#include <vector>

#include "linkdb/area.h"
#include "tree/node.h"

// Level of the line being printed; 1 for the root and between reports.
extern int drawDepth;

// Entry i is non-zero while the node printed at level i + 1 on the current
// branch is the last child of its parent; grows as deep as the tree drawn.
extern std::vector<int> lastAtLevel;

// Rebuilds the area's tree below its root (or defaultRoot) and writes the
// report to "%d.ptn", which replaces "%d.pth" only when written whole; a
// report that cannot be opened or written is skipped silently, keeping the
// old one.
void draw(Area &area);

// Prints node and its subtree to file; last is 1 when node is the last
// child of its parent (and for the root).
void drawNode(std::FILE *file, Node *node, int last);

#endif
