// Node: one system of an area's upstream tree.
#ifndef ETRAIL_TREE_NODE_H
#define ETRAIL_TREE_NODE_H

#include <cstddef>
#include <cstdint>

#include "lib/array.h"

class Node {
 public:
  std::int32_t net;
  std::int32_t node;
  tArray<Node> *children;  // owned, with the whole subtree below

  // net 0, node 0, an empty children array.
  Node();
  // Frees the whole subtree below, however deep, without recursing per
  // level; destroying a children array frees every subtree in it the same way.
  ~Node();
  Node(const Node &) = delete;
  Node &operator=(const Node &) = delete;

  // A tree has a node per system: nodes come from a pool (lib/pool.h).
  static void *operator new(std::size_t size);
  static void operator delete(void *node) noexcept;
};

#endif
