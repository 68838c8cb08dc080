// Areas with hand-made link lists and a compact text form of trees for the
// tree tests.
#ifndef ETRAIL_TESTS_TREE_TREE_HELPERS_H
#define ETRAIL_TESTS_TREE_TREE_HELPERS_H

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <thread>
#else
#include <pthread.h>
#endif

#include "linkdb/area.h"
#include "lib/date.h"
#include "platform/file_system.h"
#include "tree/node.h"
#include "tree/reports.h"

namespace treetest {

// "sender passed the area's mail to receiver"
struct Hop {
  int fromNet, fromNode, toNet, toNode;
};

inline bool operator==(const Hop &a, const Hop &b) {
  return a.fromNet == b.fromNet && a.fromNode == b.fromNode && a.toNet == b.toNet && a.toNode == b.toNode;
}

// An Area holding a hand-made link list; the Area frees it with itself.
class TestArea {
 public:
  TestArea(int number, const char *tag, const std::vector<Hop> &hops, std::optional<NetNode> root = std::nullopt)
      : area(number, tag, 30, root) {
    for (const Hop &h : hops) {
      area.links.push_back(Link{static_cast<std::int16_t>(h.toNet), static_cast<std::int16_t>(h.toNode),
                               static_cast<std::int16_t>(h.fromNet), static_cast<std::int16_t>(h.fromNode), 0});
    }
  }

  // The links still in the list, in list order.
  std::vector<Hop> remaining() const {
    std::vector<Hop> out;
    for (const Link &l : area.links) out.push_back(Hop{l.fromNet, l.fromNode, l.toNet, l.toNode});
    return out;
  }

  Area area;
};

// What drawing an area's report takes of a run: its files, the tree
// settings and today.
struct Drawing {
  explicit Drawing(platform::FileSystem &fileSystem) : files(fileSystem) {}
  platform::FileSystem &files;
  TreeSettings settings;
  kDate today;
};

// Writes the area's picture and report as a run does.
inline void draw(Drawing &drawing, Area &area) {
  Reports(drawing.files, drawing.settings, drawing.today.dayNumber).write(area);
}

// An area's own root.
inline std::optional<NetNode> rootAt(int net, int node) {
  NetNode root;
  root.net = net;
  root.node = node;
  return root;
}

// A tree of the root net/node alone.
inline std::unique_ptr<Tree> makeNode(int net, int node) { return std::make_unique<Tree>(net, node); }

// "net/node" followed by the children in parentheses: "1/1(2/1(3/1),4/1)".
inline std::string shape(const Tree &tree, const Node &n) {
  std::string out = std::to_string(n.net) + "/" + std::to_string(n.node);
  if (n.childCount == 0) return out;
  out += "(";
  for (std::uint32_t i = 0; i < n.childCount; i++) {
    if (i > 0) out += ",";
    out += shape(tree, tree.child(n, i));
  }
  return out + ")";
}
inline std::string shape(const Tree &tree) { return shape(tree, tree.root()); }

// The links of the worked example: 25/3 to 100/7, 100/7 to 100/1, 25/3 to
// 25/9, 25/9 to 100/1, 100/12 to 100/1.
inline std::vector<Hop> workedExampleHops() {
  return {{25, 3, 100, 7}, {100, 7, 100, 1}, {25, 3, 25, 9}, {25, 9, 100, 1}, {100, 12, 100, 1}};
}

// System k of a long chain; node numbers stay within 16 bits.
inline int chainNet(int k) { return 1 + k / 30000; }
inline int chainNode(int k) { return k % 30000; }

// A chain of chainLinks links below chainNet(0)/chainNode(0) (system k at
// level k + 1), with the systems 2/1 to 2/leaves fed into the chain's
// system at level 99, so that they stand at level 100 after the chain's
// system there; chainLinks is 98 or more when leaves are asked for.
inline std::vector<Hop> broomHops(int chainLinks, int leaves) {
  std::vector<Hop> hops;
  for (int k = 0; k < chainLinks; k++) hops.push_back({chainNet(k + 1), chainNode(k + 1), chainNet(k), chainNode(k)});
  for (int leaf = 1; leaf <= leaves; leaf++) hops.push_back({2, leaf, chainNet(98), chainNode(98)});
  return hops;
}

// Runs work on a thread with a stack of about 1 MiB (the default of a Windows
// thread), so that code recursing once per level of a long chain overflows it
// whatever the main thread's stack limit is. False when no such thread could
// be started; work has not run then.
inline bool runOnSmallStack(const std::function<void()> &work) {
#ifdef _WIN32
  std::thread(work).join();
  return true;
#else
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_t thread;
  bool started = false;
  auto start = [](void *arg) -> void * {
    (*static_cast<const std::function<void()> *>(arg))();
    return nullptr;
  };
  if (pthread_attr_setstacksize(&attr, 1 << 20) == 0 &&
      pthread_create(&thread, &attr, start, const_cast<std::function<void()> *>(&work)) == 0) {
    pthread_join(thread, nullptr);
    started = true;
  }
  pthread_attr_destroy(&attr);
  return started;
#endif
}

}  // namespace treetest

#endif
