// Node and Tree: an area's upstream tree as one flat array of systems.
#ifndef ETRAIL_TREE_NODE_H
#define ETRAIL_TREE_NODE_H

#include <cstdint>
#include <vector>

// One system of a tree; its children stand together in the tree's array,
// in their order, at [firstChild, firstChild + childCount).
struct Node {
  std::int32_t net = 0;
  std::int32_t node = 0;
  std::uint32_t firstChild = 0;
  std::uint32_t childCount = 0;
};

// nodes[0] is the root. A tree costs one Node per system and no heap block
// of its own per node, however deep it is.
struct Tree {
  explicit Tree(std::int32_t net = 0, std::int32_t node = 0) : nodes{Node{net, node, 0, 0}} {}
  const Node &root() const { return nodes[0]; }
  const Node &child(const Node &parent, std::uint32_t i) const { return nodes[parent.firstChild + i]; }

  std::vector<Node> nodes;
};

#endif
