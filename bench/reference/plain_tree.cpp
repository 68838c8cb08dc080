// The plain upstream tree, kept as the yardstick of the benchmark and the
// differential test: each child is found by searching the area's list
// from its start. Not part of etrail: etrail_reference runs with it.
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/reference/plain_methods.h"
#include "tree/tree.h"

namespace {

bool findLink(const Link &link, const Node *node) { return link.toNet == node->net && link.toNode == node->node; }

int plainOrder(const void *a, const void *b) {
  const Node *x = *static_cast<Node *const *>(a);
  const Node *y = *static_cast<Node *const *>(b);
  char xNet[16], yNet[16];
  std::snprintf(xNet, sizeof xNet, "%d", static_cast<int>(x->net));
  std::snprintf(yNet, sizeof yNet, "%d", static_cast<int>(y->net));
  int byText = std::strcmp(xNet, yNet);
  if (byText != 0) return byText;
  return x->node > y->node ? 1 : x->node < y->node ? -1 : 0;
}

// The tree with the links left in the list: each child is the first link,
// searched from the start of the list, that is not yet used.
void growPlainly(Node &node, const std::vector<Link> &links, std::vector<char> &used) {
  used.assign(links.size(), 0);
  std::vector<Node *> pending{&node};
  while (!pending.empty()) {
    Node *next = pending.back();
    pending.pop_back();
    for (std::size_t i = 0; i < links.size(); i++) {
      if (used[i] || !findLink(links[i], next)) continue;
      used[i] = 1;
      Node *child = new Node;
      child->net = links[i].fromNet;
      child->node = links[i].fromNode;
      next->children->add(child);
    }
    if (next->children->count > 1) next->children->sort(plainOrder);
    for (int i = next->children->count - 1; i >= 0; i--) pending.push_back((*next->children)[i]);
  }
}

class PlainTree : public TreeMethod {
 public:
  void grow(Node &node, const std::vector<Link> &links, std::vector<char> &used) const override {
    growPlainly(node, links, used);
  }
};

}  // namespace

const TreeMethod &plainTree() {
  static const PlainTree method;
  return method;
}
