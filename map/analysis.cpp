#include "map/analysis.h"

#include <algorithm>
#include <limits>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dominator_tree.hpp>
#include <boost/graph/strong_components.hpp>
#include <boost/property_map/property_map.hpp>

namespace {

// Edges run from receiver to sender: a node's dominators in this graph,
// from the node, are the systems every feed path to it passes.
using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::bidirectionalS>;
using Vertex = boost::graph_traits<Graph>::vertex_descriptor;

struct Systems {
  std::vector<std::uint64_t> vertices;  // sorted
  std::size_t indexOf(std::uint64_t v) const {
    return static_cast<std::size_t>(std::lower_bound(vertices.begin(), vertices.end(), v) - vertices.begin());
  }
  bool has(std::uint64_t v) const { return std::binary_search(vertices.begin(), vertices.end(), v); }
};

Systems systemsOf(const Map &map, const MapArea &area, AreaAnalysis &out) {
  Systems s;
  for (const MergedLink &l : area.links) {
    s.vertices.push_back(vertexOf(l.from));
    s.vertices.push_back(vertexOf(l.to));
  }
  for (std::uint32_t e : area.carriers) {
    const NodeAddress &node = map.exporters[e].node;
    if (!node.point) continue;
    std::uint64_t boss = vertexOf(packNetNode(node.net, node.node));
    out.pointFeeds.emplace_back(boss, node.vertex());
    s.vertices.push_back(boss);
    s.vertices.push_back(node.vertex());
  }
  std::sort(s.vertices.begin(), s.vertices.end());
  s.vertices.erase(std::unique(s.vertices.begin(), s.vertices.end()), s.vertices.end());
  std::sort(out.pointFeeds.begin(), out.pointFeeds.end());
  out.pointFeeds.erase(std::unique(out.pointFeeds.begin(), out.pointFeeds.end()), out.pointFeeds.end());
  return s;
}

Graph feedGraph(const MapArea &area, const Systems &s, const AreaAnalysis &out) {
  Graph g(s.vertices.size());
  for (const MergedLink &l : area.links) boost::add_edge(s.indexOf(vertexOf(l.to)), s.indexOf(vertexOf(l.from)), g);
  for (const auto &f : out.pointFeeds) boost::add_edge(s.indexOf(f.second), s.indexOf(f.first), g);
  return g;
}

// Each system's last day and observers: the observers of its links,
// each once, marked by the last system that took it.
void systemInfos(const Map &map, const MapArea &area, const Systems &s, AreaAnalysis &out) {
  const std::size_t n = s.vertices.size();
  out.systems.resize(n);
  for (std::size_t i = 0; i < n; i++) out.systems[i] = SystemInfo{s.vertices[i], 0, {}, false};
  std::vector<std::uint32_t> taken(map.exporters.size(), 0xFFFFFFFFu);
  std::vector<std::vector<std::uint32_t>> incident(n);
  for (std::uint32_t l = 0; l < area.links.size(); l++) {
    incident[s.indexOf(vertexOf(area.links[l].from))].push_back(l);
    incident[s.indexOf(vertexOf(area.links[l].to))].push_back(l);
  }
  for (std::size_t i = 0; i < n; i++) {
    SystemInfo &info = out.systems[i];
    for (std::uint32_t l : incident[i]) {
      const MergedLink &link = area.links[l];
      info.lastSeen = std::max(info.lastSeen, link.day);
      for (std::uint32_t k = link.seenBegin; k < link.seenEnd; k++)
        if (taken[area.seenBy[k]] != i) {
          taken[area.seenBy[k]] = static_cast<std::uint32_t>(i);
          info.seenBy.push_back(area.seenBy[k]);
        }
    }
  }
  for (const auto &f : out.pointFeeds) out.systems[s.indexOf(f.second)].lastSeen = out.systems[s.indexOf(f.first)].lastSeen;
  for (std::uint32_t e : area.carriers)
    if (s.has(map.exporters[e].node.vertex())) {
      SystemInfo &info = out.systems[s.indexOf(map.exporters[e].node.vertex())];
      info.exporter = true;
      if (std::find(info.seenBy.begin(), info.seenBy.end(), e) == info.seenBy.end()) info.seenBy.push_back(e);
    }
  for (SystemInfo &info : out.systems) std::sort(info.seenBy.begin(), info.seenBy.end());
}

void loopsOf(const Graph &g, const Systems &s, AreaAnalysis &out) {
  std::vector<int> component(boost::num_vertices(g));
  int count = boost::strong_components(
      g, boost::make_iterator_property_map(component.begin(), boost::get(boost::vertex_index, g)));
  std::vector<std::vector<std::uint64_t>> members(static_cast<std::size_t>(count));
  for (std::size_t v = 0; v < component.size(); v++)
    members[static_cast<std::size_t>(component[v])].push_back(s.vertices[v]);
  for (auto &m : members)
    if (m.size() >= 2) out.loops.push_back(m);  // vertices were visited in order: each is sorted
  std::sort(out.loops.begin(), out.loops.end());
}

// Work space of the dominator trees, kept from one node to the next.
struct DominatorSpace {
  std::vector<Vertex> idom, parent, byNumber;
  std::vector<std::size_t> number;
  std::vector<std::uint32_t> below;
};

// The node's dominator tree, and for each system the size of its subtree
// less itself: the systems whose mail reaches the node only through it.
std::vector<Dependency> dependenciesOf(const Graph &g, Vertex root, const Systems &s, DominatorSpace &w) {
  const std::size_t n = boost::num_vertices(g);
  const auto index = boost::get(boost::vertex_index, g);
  const Vertex none = boost::graph_traits<Graph>::null_vertex();
  w.idom.assign(n, none);
  w.parent.assign(n, none);
  w.byNumber.assign(n, none);
  // Systems the search does not reach keep a number beyond every reached
  // one, which the algorithm skips; numbered 0 they would pass for the
  // node itself.
  w.number.assign(n, std::numeric_limits<std::size_t>::max());
  w.below.assign(n, 0);
  boost::lengauer_tarjan_dominator_tree(g, root, index, boost::make_iterator_property_map(w.number.begin(), index),
                                        boost::make_iterator_property_map(w.parent.begin(), index), w.byNumber,
                                        boost::make_iterator_property_map(w.idom.begin(), index));
  // A system's dominators come before it in the search's order: from the
  // last reached back, each adds its subtree to its immediate dominator's.
  std::vector<Dependency> found;
  for (std::size_t i = n; i-- > 1;) {
    Vertex v = w.byNumber[i];
    if (v == none || w.idom[v] == none) continue;
    if (w.below[v]) found.push_back(Dependency{s.vertices[v], w.below[v]});
    if (w.idom[v] != root) w.below[w.idom[v]] += w.below[v] + 1;
  }
  std::sort(found.begin(), found.end(), [](const Dependency &a, const Dependency &b) {
    return a.through != b.through ? a.through > b.through : a.system < b.system;
  });
  return found;
}

}  // namespace

AreaAnalysis analyseArea(const Map &map, const MapArea &area, std::uint32_t stoppedDays) {
  AreaAnalysis out;
  Systems s = systemsOf(map, area, out);
  Graph g = feedGraph(area, s, out);
  systemInfos(map, area, s, out);
  loopsOf(g, s, out);
  DominatorSpace space;
  for (std::uint32_t e : area.carriers) {
    std::uint64_t node = map.exporters[e].node.vertex();
    NodeDependencies d{e, s.has(node), {}};
    if (d.inGraph) d.systems = dependenciesOf(g, s.indexOf(node), s, space);
    out.dependencies.push_back(d);
  }
  for (std::size_t i = 0; i < area.links.size(); i++)
    if (area.newest - area.links[i].day > stoppedDays) out.stopped.push_back(static_cast<std::uint32_t>(i));
  return out;
}
