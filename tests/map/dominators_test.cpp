// The dominator trees against Boost.Graph's on random graphs, many roots
// over one object, as the analysis uses it.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dominator_tree.hpp>
#include <boost/property_map/property_map.hpp>

#include "map/dominators.h"

namespace {

using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::bidirectionalS>;
using Vertex = boost::graph_traits<Graph>::vertex_descriptor;

// Per vertex, its immediate dominator from root by Boost.Graph; kNone for
// the root and the vertices it does not reach.
std::vector<std::uint32_t> boostDominators(const Graph &g, Vertex root) {
  const std::size_t n = boost::num_vertices(g);
  const auto index = boost::get(boost::vertex_index, g);
  const Vertex none = boost::graph_traits<Graph>::null_vertex();
  std::vector<Vertex> idom(n, none), parent(n, none), byNumber(n, none);
  std::vector<std::size_t> number(n, std::numeric_limits<std::size_t>::max());
  boost::lengauer_tarjan_dominator_tree(g, root, index, boost::make_iterator_property_map(number.begin(), index),
                                        boost::make_iterator_property_map(parent.begin(), index), byNumber,
                                        boost::make_iterator_property_map(idom.begin(), index));
  std::vector<std::uint32_t> out(n, Dominators::kNone);
  for (std::size_t v = 0; v < n; v++)
    if (idom[v] != none) out[v] = static_cast<std::uint32_t>(idom[v]);
  return out;
}

struct Lists {
  std::vector<std::uint32_t> begin, targets;
};

Lists listsOf(std::size_t n, const std::vector<std::pair<std::uint32_t, std::uint32_t>> &edges, bool reversed) {
  Lists l;
  l.begin.assign(n + 1, 0);
  for (const auto &e : edges) l.begin[(reversed ? e.second : e.first) + 1]++;
  for (std::size_t v = 0; v < n; v++) l.begin[v + 1] += l.begin[v];
  l.targets.resize(edges.size());
  std::vector<std::uint32_t> fill(l.begin.begin(), l.begin.end() - 1);
  for (const auto &e : edges) l.targets[fill[reversed ? e.second : e.first]++] = reversed ? e.first : e.second;
  return l;
}

// Graphs from sparse to dense, forests with their edges both ways (the
// usual echomail area), one way or repeated, as they are or with a few
// edges more that may close cycles, with edges to themselves;
// every vertex a root in turn, so that what one run leaves must not
// change the next.
TEST(Dominators, AgreeWithBoostOnRandomGraphs) {
  std::mt19937 random(28);
  for (int round = 0; round < 400; round++) {
    const std::size_t n = 1 + random() % 40;
    const int shape = round % 4;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
    auto any = [&] { return static_cast<std::uint32_t>(random() % n); };
    if (shape == 3) {
      for (std::uint32_t v = 1; v < n; v++) {
        if (random() % 8 == 0) continue;  // the first of another tree
        std::uint32_t up = static_cast<std::uint32_t>(random() % v);
        const int way = static_cast<int>(random() % 4);  // both ways, down, up, both and again
        if (way != 2) edges.emplace_back(up, v);
        if (way != 1) edges.emplace_back(v, up);
        if (way == 3) edges.emplace_back(up, v);
      }
      for (int extra = random() % 3; extra > 0; extra--) edges.emplace_back(any(), any());
    } else {
      const std::size_t m = n * (shape == 0 ? 1 : shape == 1 ? 2 : 5);
      for (std::size_t k = 0; k < m; k++) edges.emplace_back(any(), any());
    }
    Graph g(n);
    for (const auto &e : edges) boost::add_edge(e.first, e.second, g);
    const Lists successors = listsOf(n, edges, false), predecessors = listsOf(n, edges, true);
    Dominators dominators(successors.begin, successors.targets, predecessors.begin, predecessors.targets);
    for (std::uint32_t root = 0; root < n; root++) {
      SCOPED_TRACE("round " + std::to_string(round) + ", root " + std::to_string(root));
      const std::vector<std::uint32_t> expected = boostDominators(g, root);
      dominators.run(root);
      const std::vector<std::uint32_t> &reached = dominators.reached();
      ASSERT_FALSE(reached.empty());
      EXPECT_EQ(reached[0], root);
      std::vector<std::uint32_t> got(n, Dominators::kNone);
      for (std::uint32_t i = 0; i < reached.size(); i++) {
        EXPECT_EQ(dominators.numberOf(reached[i]), i);
        const std::uint32_t idom = dominators.immediateDominator(i);
        if (i == 0) {
          EXPECT_EQ(idom, Dominators::kNone);
          continue;
        }
        ASSERT_LT(idom, i) << "a dominator comes before what it dominates";
        got[reached[i]] = reached[idom];
      }
      EXPECT_EQ(got, expected);
      std::size_t reachedByBoost = 1;
      for (std::uint32_t v : expected) reachedByBoost += v != Dominators::kNone;
      EXPECT_EQ(reached.size(), reachedByBoost) << "every vertex the root reaches, no other";
    }
  }
}

}  // namespace
