// Drawing an area's tree into its report file "%d.pth".
#ifndef ETRAIL_TREE_REPORT_H
#define ETRAIL_TREE_REPORT_H

#include "lib/charset.h"
#include "linkdb/area.h"
#include "linkdb/run.h"
#include "platform/file_system.h"
#include "tree/node.h"

// Builds the area's tree below its root (or the run's default root),
// consuming the links it places, and writes the report to "%d.ptn", which
// replaces "%d.pth" only when written whole; a report that cannot be
// opened or written is skipped silently, keeping the old one. With the
// Graph setting the picture of all the area's links goes to "%d.dot" in
// the same way (tree/graph.h), before the placed links are consumed.
void draw(Run &run, Area &area);

// Prints node and its subtree to file, each level indentWidth + 1 columns
// wide, in charset; last is 1 when node is the last child of its parent
// (and for the root). False when a write failed.
bool drawNode(platform::File &file, Node *node, int last, int indentWidth, Charset charset = Charset::kCp437);

#endif
