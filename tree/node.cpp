#include "tree/node.h"

#include <new>
#include <vector>

#include "lib/pool.h"

Node::Node() : net(0), node(0), children(new tArray<Node>(32)) {}

// Deleting the children through their arrays would recurse once per level,
// and a tree is as deep as its longest chain of links. Instead the deepest
// last node is always deleted first, so every node goes with an empty array
// and only the path down to it is held.
Node::~Node() {
  if (children && children->count > 0) {
    std::vector<Node *> path{this};
    while (!path.empty()) {
      tArray<Node> *below = path.back()->children;
      if (below && below->count > 0) {
        path.push_back((*below)[below->count - 1]);
        continue;
      }
      path.pop_back();
      if (!path.empty()) {
        tArray<Node> *siblings = path.back()->children;
        siblings->remove(siblings->count - 1);
      }
    }
  }
  delete children;
  children = nullptr;
}

void *Node::operator new(std::size_t size) {
  if (size != sizeof(Node)) throw std::bad_alloc();
  return FixedPool<sizeof(Node)>::take();
}

void Node::operator delete(void *node) noexcept { FixedPool<sizeof(Node)>::give(node); }
