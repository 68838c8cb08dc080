// The plain upstream tree, kept as the yardstick of the benchmark and the
// differential test: each child is found by searching the area's list
// from its start. Not part of etrail: etrail_reference runs with it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/reference/plain_methods.h"
#include "tree/tree.h"

namespace {

bool findLink(const Link &link, const Node &node) { return link.toNet == node.net && link.toNode == node.node; }

bool plainBefore(const Node &x, const Node &y) {
  char xNet[16], yNet[16];
  std::snprintf(xNet, sizeof xNet, "%d", static_cast<int>(x.net));
  std::snprintf(yNet, sizeof yNet, "%d", static_cast<int>(y.net));
  int byText = std::strcmp(xNet, yNet);
  if (byText != 0) return byText < 0;
  return x.node < y.node;
}

// The tree with the links left in the list: each child is the first link,
// searched from the start of the list, that is not yet used.
void growPlainly(Tree &tree, const std::vector<Link> &links, std::vector<char> &used) {
  used.assign(links.size(), 0);
  std::vector<std::uint32_t> pending{0};
  while (!pending.empty()) {
    std::uint32_t next = pending.back();
    pending.pop_back();
    std::uint32_t first = static_cast<std::uint32_t>(tree.nodes.size());
    for (std::size_t i = 0; i < links.size(); i++) {
      if (used[i] || !findLink(links[i], tree.nodes[next])) continue;
      used[i] = 1;
      tree.nodes.push_back(Node{links[i].fromNet, links[i].fromNode, 0, 0});
    }
    std::sort(tree.nodes.begin() + first, tree.nodes.end(), plainBefore);
    tree.nodes[next].firstChild = first;
    tree.nodes[next].childCount = static_cast<std::uint32_t>(tree.nodes.size()) - first;
    for (std::uint32_t i = tree.nodes.size(); i-- > first;) pending.push_back(i);
  }
}

class PlainTree : public TreeMethod {
 public:
  void grow(Tree &tree, const std::vector<Link> &links, std::vector<char> &used) const override {
    growPlainly(tree, links, used);
  }
};

}  // namespace

const TreeMethod &plainTree() {
  static const PlainTree method;
  return method;
}
