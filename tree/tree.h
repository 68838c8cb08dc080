// Building an area's upstream tree from its links.
#ifndef ETRAIL_TREE_TREE_H
#define ETRAIL_TREE_TREE_H

#include <vector>

#include "linkdb/area.h"
#include "tree/node.h"

// Orders two children: nets as decimal text, then nodes as numbers; the
// sign tells which comes first, as for qsort.
int NodeSort(const Node &a, const Node &b);

// Builds the tree below its root (a tree of the root alone) from
// area.links, removing every link it places. Each node's children are the
// senders of the links whose receiver it is, sorted with NodeSort, and are
// expanded depth first.
void setNode(Tree &tree, Area &area);

// The same tree, but the links stay in the list: used gets one flag per
// link of links, in list order, set for each link placed.
void setNode(Tree &tree, const std::vector<Link> &links, std::vector<char> &used);

// Removes the links flagged in used, keeping the others in order: what
// setNode(node, area) does after building.
void dropUsed(std::vector<Link> &links, const std::vector<char> &used);

// The seam between drawing and the way a tree is grown from an area's
// links: the product's indexed setNode, or another that must grow the same
// tree (the benchmark's plain one).
class TreeMethod {
 public:
  virtual ~TreeMethod() = default;
  // As setNode(tree, links, used); may run on a thread of its own.
  virtual void grow(Tree &tree, const std::vector<Link> &links, std::vector<char> &used) const = 0;
};

// The product's tree: setNode through an index of the links by receiver.
const TreeMethod &indexedTree();

#endif
