// The plain upstream tree, kept as the yardstick of the benchmark and the
// differential test: each child is found by searching the area's list
// from its start, and each used link removed from the list at once. Not
// part of etrail.
#include <cstdio>
#include <cstring>
#include <vector>

#include "tree/tree.h"

int findLink(Link *link, Node *node) { return link->toNet == node->net && link->toNode == node->node; }

int NodeSort(const void *a, const void *b) {
  const Node *x = *static_cast<Node *const *>(a);
  const Node *y = *static_cast<Node *const *>(b);
  char xNet[16], yNet[16];
  std::snprintf(xNet, sizeof xNet, "%d", static_cast<int>(x->net));
  std::snprintf(yNet, sizeof yNet, "%d", static_cast<int>(y->net));
  int byText = std::strcmp(xNet, yNet);
  if (byText != 0) return byText;
  return x->node > y->node ? 1 : x->node < y->node ? -1 : 0;
}

namespace {

void takeChildren(Node &node, tArray<Link> &links) {
  if (links.count == 0) return;
  while (Link *link = links.firstThat(findLink, &node)) {
    Node *child = new Node;
    child->net = link->fromNet;
    child->node = link->fromNode;
    node.children->add(child);
    links.remove(link);
  }
  if (node.children->count > 1) node.children->sort(NodeSort);
}

}  // namespace

// The tree with the links left in the list: each child is the first link,
// searched from the start of the list, that is not yet used.
void setNode(Node &node, const tArray<Link> *links, std::vector<char> &used) {
  used.assign(links ? static_cast<std::size_t>(links->count) : 0, 0);
  if (!links) return;
  std::vector<Node *> pending{&node};
  while (!pending.empty()) {
    Node *next = pending.back();
    pending.pop_back();
    for (int i = 0; i < links->count; i++) {
      if (used[static_cast<std::size_t>(i)] || !findLink(links->items[i], next)) continue;
      used[static_cast<std::size_t>(i)] = 1;
      Node *child = new Node;
      child->net = links->items[i]->fromNet;
      child->node = links->items[i]->fromNode;
      next->children->add(child);
    }
    if (next->children->count > 1) next->children->sort(NodeSort);
    for (int i = next->children->count - 1; i >= 0; i--) pending.push_back((*next->children)[i]);
  }
}

void dropUsed(tArray<Link> &links, const std::vector<char> &used) {
  for (int i = links.count - 1; i >= 0; i--)
    if (used[static_cast<std::size_t>(i)]) links.remove(i);
}

// Depth first as the recursion would go, with the pending nodes on a
// stack of their own so that a deep tree cannot exhaust the call stack.
void setNode(Node &node, Area &area) {
  std::vector<Node *> pending{&node};
  while (!pending.empty()) {
    Node *next = pending.back();
    pending.pop_back();
    takeChildren(*next, *area.links);
    for (int i = next->children->count - 1; i >= 0; i--) pending.push_back((*next->children)[i]);
  }
}
