#include "tree/node.h"

Node::Node() : net(0), node(0), children(new tArray<Node>(32)) {}

Node::~Node() {
  delete children;
  children = nullptr;
}
