#include "map/analysis.h"

#include <algorithm>
#include <set>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/strong_components.hpp>
#include <boost/property_map/property_map.hpp>

#include "map/dominators.h"

namespace {

using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;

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
// senders[begin[v], begin[v + 1]). Edges run from receiver to sender: a
// node's dominators in this graph, from the node, are the systems every
// feed path to it passes.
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
  // Observers are carriers: each marked by its place among them, then
  // taken in that order, which is theirs, without sorting.
  std::vector<std::uint32_t> rankOf(map.exporters.size(), 0);
  for (std::uint32_t r = 0; r < area.carriers.size(); r++) rankOf[area.carriers[r]] = r;
  std::vector<unsigned char> marked(area.carriers.size(), 0);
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
    std::size_t count = 0, low = marked.size(), high = 0;
    for (std::uint32_t k = firstOf[i]; k < firstOf[i + 1]; k++) {
      const MergedLink &link = area.links[incident[k]];
      info.lastSeen = std::max(info.lastSeen, link.day);
      for (std::uint32_t j = link.seenBegin; j < link.seenEnd; j++) {
        const std::uint32_t r = rankOf[area.seenBy[j]];
        if (marked[r]) continue;
        marked[r] = 1;
        count++;
        low = std::min<std::size_t>(low, r);
        high = std::max<std::size_t>(high, r);
      }
    }
    info.seenBy.reserve(count + 1);  // and the exporter standing there
    for (std::size_t r = low; count && r <= high; r++)
      if (marked[r]) {
        marked[r] = 0;
        info.seenBy.push_back(area.carriers[r]);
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
  // A root exported with its zone has that zone for its exporter, whatever
  // the exporter's own.
  std::vector<std::pair<std::uint32_t, std::uint64_t>> zonedRoots;  // exporter, the root's vertex
  for (std::size_t r = 0; r < area.roots.size(); r++)
    if (area.rootZones[r]) zonedRoots.emplace_back(area.roots[r].first, vertexOf(area.roots[r].second));
  for (SystemInfo &info : out.systems) {
    // In order but for the exporter standing there, added last.
    if (!std::is_sorted(info.seenBy.begin(), info.seenBy.end())) std::sort(info.seenBy.begin(), info.seenBy.end());
    for (std::uint32_t e : info.seenBy) {
      // Each zone once in a row: most observers share one.
      auto add = [&info](int zone) {
        if (info.zones.empty() || info.zones.back() != zone) info.zones.push_back(zone);
      };
      auto root = std::lower_bound(zonedRoots.begin(), zonedRoots.end(), std::make_pair(e, std::uint64_t{0}));
      if (root != zonedRoots.end() && root->first == e && root->second == info.vertex)
        add(area.rootZones[static_cast<std::size_t>(
            std::lower_bound(area.roots.begin(), area.roots.end(), std::make_pair(e, 0u)) - area.roots.begin())]);
      else if (map.exporters[e].node.zone)
        add(map.exporters[e].node.zone);
    }
    if (!std::is_sorted(info.zones.begin(), info.zones.end())) std::sort(info.zones.begin(), info.zones.end());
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

// Per system, the receivers it feeds over the live links and the point
// feeds: the other direction of Upstream.
Upstream downstreamOf(const Upstream &up) {
  const std::size_t n = up.begin.size() - 1;
  Upstream down;
  down.begin.assign(n + 1, 0);
  for (std::uint32_t sender : up.senders) down.begin[sender + 1]++;
  for (std::size_t v = 0; v < n; v++) down.begin[v + 1] += down.begin[v];
  down.senders.resize(up.senders.size());
  std::vector<std::uint32_t> fill(down.begin.begin(), down.begin.end() - 1);
  for (std::uint32_t v = 0; v < n; v++)
    for (std::uint32_t e = up.begin[v]; e < up.begin[v + 1]; e++) down.senders[fill[up.senders[e]]++] = v;
  return down;
}

// Work space of the nodes' dependencies, kept from one node to the next.
struct DependencySpace {
  std::vector<std::uint32_t> below;  // per reached system: how many systems it dominates
  // Systems that dominate some, each as one number that sorts them most
  // dominated first, then by address: the complement of the count, then the
  // system.
  std::vector<std::uint64_t> found;
  std::vector<std::uint32_t> start;  // per system: where its children go in the tree
};

// The node's dependencies and dominator tree over the live feeds upstream
// of root; the work it cost (by the budget's measure: the whole graph
// when the node's upstream is most of it, else the systems upstream and
// their feeds) is added to spent.
void dependenciesOf(const Upstream &up, std::uint32_t root, const Systems &s, Dominators &dominators,
                    DependencySpace &space, NodeDependencies &d, std::size_t &spent) {
  dominators.run(root);
  const std::vector<std::uint32_t> &reached = dominators.reached();
  const std::size_t n = reached.size();
  std::size_t edges = 0;
  for (std::uint32_t system : reached) edges += up.begin[system + 1] - up.begin[system];
  spent += 2 * n >= s.vertices.size() ? s.vertices.size() + up.senders.size() : n + edges;
  space.below.assign(n, 0);
  std::vector<std::uint32_t> &below = space.below;
  std::vector<std::uint64_t> &found = space.found;
  found.clear();
  // A system's dominators come before it in the search's order: from the
  // last reached back, each adds its subtree to its immediate dominator's.
  std::size_t treeSize = 0;
  for (std::size_t i = n; i-- > 1;) {
    const std::uint32_t idom = dominators.immediateDominator(static_cast<std::uint32_t>(i));
    if (below[i]) found.push_back(static_cast<std::uint64_t>(~below[i]) << 32 | reached[i]);
    if (idom != 0) {
      below[idom] += below[i] + 1;
      treeSize++;
    }
  }
  std::sort(found.begin(), found.end());
  for (std::uint64_t f : found)
    d.systems.push_back(Dependency{s.vertices[static_cast<std::uint32_t>(f)], ~static_cast<std::uint32_t>(f >> 32)});
  // The tree by dominator, then system: counted into place by system when
  // the node's upstream is a good part of the area, else sorted.
  d.tree.reserve(treeSize);
  if (8 * n < s.vertices.size()) {
    for (std::size_t i = 1; i < n; i++) {
      const std::uint32_t idom = dominators.immediateDominator(static_cast<std::uint32_t>(i));
      if (idom != 0) d.tree.emplace_back(reached[i], reached[idom]);
    }
    std::sort(d.tree.begin(), d.tree.end(),
              [](const std::pair<std::uint32_t, std::uint32_t> &a, const std::pair<std::uint32_t, std::uint32_t> &b) {
                return a.second != b.second ? a.second < b.second : a.first < b.first;
              });
    return;
  }
  // Each system's place among the children of its dominator: systems in
  // ascending order, each counted under its dominator.
  std::vector<std::uint32_t> &start = space.start;
  start.assign(s.vertices.size() + 1, 0);
  for (std::size_t i = 1; i < n; i++) {
    const std::uint32_t idom = dominators.immediateDominator(static_cast<std::uint32_t>(i));
    if (idom != 0) start[reached[idom] + 1]++;
  }
  for (std::size_t v = 0; v < s.vertices.size(); v++) start[v + 1] += start[v];
  d.tree.resize(treeSize);
  for (std::uint32_t system = 0; system < s.vertices.size(); system++) {
    const std::uint32_t i = dominators.numberOf(system);
    if (i == Dominators::kNone || i == 0) continue;
    const std::uint32_t idom = dominators.immediateDominator(i);
    if (idom != 0) d.tree[start[reached[idom]]++] = {system, reached[idom]};
  }
}

}  // namespace

std::size_t analysisBytes(const MapArea &area) {
  // Up to two systems a link, each about a hundred bytes with its zones; an
  // observer of each link for both its systems; a tree entry per system
  // upstream of each carrier.
  return 200 * area.links.size() + 8 * area.seenBy.size() + 8 * area.carriers.size() * 2 * area.links.size();
}

SystemsBehind::SystemsBehind(const AreaAnalysis &analysis, const NodeDependencies &node) : analysis_(analysis) {
  // The tree is sorted by dominator: each one's children stand together.
  first_.assign(analysis.systems.size() + 1, 0);
  for (const auto &t : node.tree) first_[t.second + 1]++;
  for (std::size_t i = 0; i + 1 < first_.size(); i++) first_[i + 1] += first_[i];
  for (const auto &t : node.tree) children_.push_back(t.first);
}

std::vector<std::uint64_t> SystemsBehind::of(std::uint64_t system) const {
  const std::vector<SystemInfo> &systems = analysis_.systems;
  auto at = std::lower_bound(systems.begin(), systems.end(), system,
                             [](const SystemInfo &x, std::uint64_t v) { return x.vertex < v; });
  std::vector<std::uint64_t> names;
  if (at == systems.end() || at->vertex != system) return names;
  std::vector<std::uint32_t> stack{static_cast<std::uint32_t>(at - systems.begin())};
  while (!stack.empty() && names.size() < kBehindListed) {
    std::uint32_t v = stack.back();
    stack.pop_back();
    if (v != static_cast<std::uint32_t>(at - systems.begin())) names.push_back(systems[v].vertex);
    stack.insert(stack.end(), children_.begin() + first_[v], children_.begin() + first_[v + 1]);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string systemName(const SystemInfo &system) {
  std::string zones;
  for (int zone : system.zones) zones += (zones.empty() ? "" : ",") + std::to_string(zone);
  return (zones.empty() ? "" : zones + ":") + vertexText(system.vertex);
}

AreaAnalysis analyseArea(const Map &map, const MapArea &area, std::uint32_t stoppedDays, std::size_t budget) {
  AreaAnalysis out;
  Systems s = systemsOf(map, area, out);
  systemInfos(map, area, s, out);
  redundantRoutesOf(area, s, out);
  const Upstream up = liveUpstream(area, s, out, stoppedDays);
  const Upstream down = downstreamOf(up);
  Dominators dominators(up.begin, up.senders, down.begin, down.senders);
  DependencySpace space;
  std::size_t spent = 0;
  for (std::uint32_t e : area.carriers) {
    NodeDependencies d{e, 0, false, false, false, {}, {}};
    d.place = placeOf(map, area, e, d.ownRoot);
    d.inGraph = s.has(d.place);
    if (d.inGraph && spent > budget)
      d.skipped = true;
    else if (d.inGraph)
      dependenciesOf(up, static_cast<std::uint32_t>(s.indexOf(d.place)), s, dominators, space, d, spent);
    out.dependencies.push_back(std::move(d));
  }
  for (std::size_t i = 0; i < area.links.size(); i++)
    if (area.newest - area.links[i].day > stoppedDays) out.stopped.push_back(static_cast<std::uint32_t>(i));
  return out;
}
