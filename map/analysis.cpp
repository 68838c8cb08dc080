#include "map/analysis.h"

#include <algorithm>
#include <limits>
#include <set>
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

// Where each carrier stands: its own root for the area, else its address.
std::uint64_t placeOf(const Map &map, const MapArea &area, std::uint32_t exporter, bool &ownRoot) {
  auto at = std::lower_bound(area.roots.begin(), area.roots.end(), std::make_pair(exporter, 0u));
  ownRoot = at != area.roots.end() && at->first == exporter;
  return ownRoot ? vertexOf(at->second) : map.exporters[exporter].node.vertex();
}

Systems systemsOf(const Map &map, const MapArea &area, AreaAnalysis &out) {
  Systems s;
  for (const MergedLink &l : area.links) {
    s.vertices.push_back(vertexOf(l.from));
    s.vertices.push_back(vertexOf(l.to));
  }
  for (const MapLoop &loop : area.loops)
    for (std::uint32_t system : loop.systems) s.vertices.push_back(vertexOf(system));
  for (std::uint32_t e : area.carriers) {
    const NodeAddress &node = map.exporters[e].node;
    bool ownRoot = false;
    placeOf(map, area, e, ownRoot);
    if (!node.point || ownRoot) continue;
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

// Per receiver, its senders over the live links and the point feeds:
// senders[begin[v], begin[v + 1]).
struct Upstream {
  std::vector<std::uint32_t> begin, senders;
};

Upstream liveUpstream(const MapArea &area, const Systems &s, const AreaAnalysis &out, std::uint32_t stoppedDays) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;  // receiver, sender
  for (const MergedLink &l : area.links)
    if (area.newest - l.day <= stoppedDays)
      edges.emplace_back(static_cast<std::uint32_t>(s.indexOf(vertexOf(l.to))),
                         static_cast<std::uint32_t>(s.indexOf(vertexOf(l.from))));
  for (const auto &f : out.pointFeeds)
    edges.emplace_back(static_cast<std::uint32_t>(s.indexOf(f.second)), static_cast<std::uint32_t>(s.indexOf(f.first)));
  std::sort(edges.begin(), edges.end());
  Upstream up;
  up.begin.assign(s.vertices.size() + 1, 0);
  for (const auto &e : edges) up.begin[e.first + 1]++;
  for (std::size_t v = 0; v < s.vertices.size(); v++) up.begin[v + 1] += up.begin[v];
  for (const auto &e : edges) up.senders.push_back(e.second);
  return up;
}

// Each system's last day, observers and zones: the observers of its
// links, each once, marked by the last system that took it.
void systemInfos(const Map &map, const MapArea &area, const Systems &s, AreaAnalysis &out) {
  const std::size_t n = s.vertices.size();
  out.systems.resize(n);
  for (std::size_t i = 0; i < n; i++) out.systems[i] = SystemInfo{s.vertices[i], 0, {}, {}, false};
  std::vector<std::uint32_t> taken(map.exporters.size(), 0xFFFFFFFFu);
  std::vector<std::uint32_t> firstOf(n + 1, 0), incident;
  for (const MergedLink &l : area.links) {
    firstOf[s.indexOf(vertexOf(l.from)) + 1]++;
    firstOf[s.indexOf(vertexOf(l.to)) + 1]++;
  }
  for (std::size_t i = 0; i < n; i++) firstOf[i + 1] += firstOf[i];
  incident.resize(firstOf[n]);
  std::vector<std::uint32_t> fill(firstOf.begin(), firstOf.end() - 1);
  for (std::uint32_t l = 0; l < area.links.size(); l++) {
    incident[fill[s.indexOf(vertexOf(area.links[l].from))]++] = l;
    incident[fill[s.indexOf(vertexOf(area.links[l].to))]++] = l;
  }
  for (std::size_t i = 0; i < n; i++) {
    SystemInfo &info = out.systems[i];
    for (std::uint32_t k = firstOf[i]; k < firstOf[i + 1]; k++) {
      const MergedLink &link = area.links[incident[k]];
      info.lastSeen = std::max(info.lastSeen, link.day);
      for (std::uint32_t j = link.seenBegin; j < link.seenEnd; j++)
        if (taken[area.seenBy[j]] != i) {
          taken[area.seenBy[j]] = static_cast<std::uint32_t>(i);
          info.seenBy.push_back(area.seenBy[j]);
        }
    }
  }
  for (const auto &f : out.pointFeeds) out.systems[s.indexOf(f.second)].lastSeen = out.systems[s.indexOf(f.first)].lastSeen;
  for (std::uint32_t e : area.carriers) {
    bool ownRoot = false;
    std::uint64_t place = placeOf(map, area, e, ownRoot);
    if (!s.has(place)) continue;
    SystemInfo &info = out.systems[s.indexOf(place)];
    info.exporter = true;
    if (std::find(info.seenBy.begin(), info.seenBy.end(), e) == info.seenBy.end()) info.seenBy.push_back(e);
  }
  for (SystemInfo &info : out.systems) {
    std::sort(info.seenBy.begin(), info.seenBy.end());
    for (std::uint32_t e : info.seenBy)
      if (map.exporters[e].node.zone) info.zones.push_back(map.exporters[e].node.zone);
    std::sort(info.zones.begin(), info.zones.end());
    info.zones.erase(std::unique(info.zones.begin(), info.zones.end()), info.zones.end());
  }
}

// Strong components of three or more systems among whose links some
// three or more systems form a cycle: in a strong component every link lies
// on a cycle, and the links, taken both ways, form no tree exactly when
// such a cycle is there (a chain of two-way feeds is a tree).
void redundantRoutesOf(const MapArea &area, const Systems &s, AreaAnalysis &out) {
  Graph g(s.vertices.size());
  for (const MergedLink &l : area.links) boost::add_edge(s.indexOf(vertexOf(l.to)), s.indexOf(vertexOf(l.from)), g);
  std::vector<int> component(boost::num_vertices(g));
  int count = boost::strong_components(
      g, boost::make_iterator_property_map(component.begin(), boost::get(boost::vertex_index, g)));
  std::vector<std::vector<std::uint64_t>> members(static_cast<std::size_t>(count));
  for (std::size_t v = 0; v < component.size(); v++)
    members[static_cast<std::size_t>(component[v])].push_back(s.vertices[v]);
  std::vector<std::set<std::pair<std::size_t, std::size_t>>> pairs(static_cast<std::size_t>(count));
  for (const MergedLink &l : area.links) {
    std::size_t a = s.indexOf(vertexOf(l.from)), b = s.indexOf(vertexOf(l.to));
    if (a == b || component[a] != component[b] || members[static_cast<std::size_t>(component[a])].size() < 3) continue;
    pairs[static_cast<std::size_t>(component[a])].emplace(std::min(a, b), std::max(a, b));
  }
  for (std::size_t c = 0; c < members.size(); c++)
    if (members[c].size() >= 3 && pairs[c].size() >= members[c].size()) out.redundantRoutes.push_back(members[c]);
  std::sort(out.redundantRoutes.begin(), out.redundantRoutes.end());
}

// Work space of the dominator trees, kept from one node to the next.
struct DominatorSpace {
  std::vector<std::uint32_t> localOf;  // per system: its place in the node's upstream, or none
  std::vector<std::uint32_t> reached;  // the node's upstream: systems in the order found
  std::vector<Vertex> idom, parent, byNumber;
  std::vector<std::size_t> number;
  std::vector<std::uint32_t> below;
  std::vector<std::vector<std::uint32_t>> children;
  std::size_t edges = 0;  // of the last node's upstream
};

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// The systems whose live feeds reach root: root first.
void upstreamOf(const Upstream &up, std::uint32_t root, DominatorSpace &w) {
  w.reached.assign(1, root);
  w.localOf[root] = 0;
  for (std::size_t k = 0; k < w.reached.size(); k++)
    for (std::uint32_t e = up.begin[w.reached[k]]; e < up.begin[w.reached[k] + 1]; e++)
      if (w.localOf[up.senders[e]] == kNone) {
        w.localOf[up.senders[e]] = static_cast<std::uint32_t>(w.reached.size());
        w.reached.push_back(up.senders[e]);
      }
}

// The systems below v in the dominator tree, up to kBehindListed and the
// node's budget.
std::vector<std::uint64_t> behindOf(std::uint32_t v, const Systems &s, DominatorSpace &w, std::size_t &budget) {
  std::vector<std::uint64_t> names;
  std::vector<std::uint32_t> stack(w.children[v].begin(), w.children[v].end());
  while (!stack.empty() && names.size() < kBehindListed && budget > 0) {
    std::uint32_t u = stack.back();
    stack.pop_back();
    names.push_back(s.vertices[w.reached[u]]);
    budget--;
    stack.insert(stack.end(), w.children[u].begin(), w.children[u].end());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The node's dominator tree over the systems upstream of it, and for each
// system the size of its subtree less itself: the systems whose mail
// reaches the node only through it.
std::vector<Dependency> dependenciesOf(const Upstream &up, std::uint32_t root, const Systems &s, DominatorSpace &w) {
  upstreamOf(up, root, w);
  const std::size_t n = w.reached.size();
  Graph g(n);
  w.edges = 0;
  for (std::size_t k = 0; k < n; k++)
    for (std::uint32_t e = up.begin[w.reached[k]]; e < up.begin[w.reached[k] + 1]; e++, w.edges++)
      boost::add_edge(k, w.localOf[up.senders[e]], g);
  for (std::uint32_t system : w.reached) w.localOf[system] = kNone;
  const auto index = boost::get(boost::vertex_index, g);
  const Vertex none = boost::graph_traits<Graph>::null_vertex();
  w.idom.assign(n, none);
  w.parent.assign(n, none);
  w.byNumber.assign(n, none);
  w.number.assign(n, std::numeric_limits<std::size_t>::max());
  w.below.assign(n, 0);
  w.children.assign(n, {});
  boost::lengauer_tarjan_dominator_tree(g, 0, index, boost::make_iterator_property_map(w.number.begin(), index),
                                        boost::make_iterator_property_map(w.parent.begin(), index), w.byNumber,
                                        boost::make_iterator_property_map(w.idom.begin(), index));
  // A system's dominators come before it in the search's order: from the
  // last reached back, each adds its subtree to its immediate dominator's.
  std::vector<std::uint32_t> dominators;
  for (std::size_t i = n; i-- > 1;) {
    Vertex v = w.byNumber[i];
    if (v == none || w.idom[v] == none) continue;
    if (w.below[v]) dominators.push_back(static_cast<std::uint32_t>(v));
    if (w.idom[v] != 0) {
      w.below[w.idom[v]] += w.below[v] + 1;
      w.children[w.idom[v]].push_back(static_cast<std::uint32_t>(v));
    }
  }
  std::sort(dominators.begin(), dominators.end(), [&](std::uint32_t a, std::uint32_t b) {
    return w.below[a] != w.below[b] ? w.below[a] > w.below[b] : s.vertices[w.reached[a]] < s.vertices[w.reached[b]];
  });
  std::vector<Dependency> found;
  std::size_t budget = kBehindPerNode;
  for (std::uint32_t v : dominators)
    found.push_back(Dependency{s.vertices[w.reached[v]], w.below[v], behindOf(v, s, w, budget)});
  return found;
}

}  // namespace

std::string systemName(const SystemInfo &system) {
  std::string zones;
  for (int zone : system.zones) zones += (zones.empty() ? "" : ",") + std::to_string(zone);
  return (zones.empty() ? "" : zones + ":") + vertexText(system.vertex);
}

AreaAnalysis analyseArea(const Map &map, const MapArea &area, std::uint32_t stoppedDays) {
  AreaAnalysis out;
  Systems s = systemsOf(map, area, out);
  systemInfos(map, area, s, out);
  redundantRoutesOf(area, s, out);
  Upstream up = liveUpstream(area, s, out, stoppedDays);
  DominatorSpace space;
  space.localOf.assign(s.vertices.size(), kNone);
  std::size_t spent = 0;
  for (std::uint32_t e : area.carriers) {
    NodeDependencies d{e, 0, false, false, false, {}};
    d.place = placeOf(map, area, e, d.ownRoot);
    d.inGraph = s.has(d.place);
    if (d.inGraph && spent > kAnalysisBudget) {
      d.skipped = true;
    } else if (d.inGraph) {
      d.systems = dependenciesOf(up, static_cast<std::uint32_t>(s.indexOf(d.place)), s, space);
      spent += space.reached.size() + space.edges;
    }
    out.dependencies.push_back(std::move(d));
  }
  for (std::size_t i = 0; i < area.links.size(); i++)
    if (area.newest - area.links[i].day > stoppedDays) out.stopped.push_back(static_cast<std::uint32_t>(i));
  return out;
}
