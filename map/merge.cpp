#include "map/merge.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "lib/least_rotation.h"
#include "lib/parallel.h"

namespace {

// A link as one export gives it: sender and receiver as one number, then
// the exporter and the day, so that plain number order groups a link's
// exports together in exporter order.
struct Seen {
  std::uint64_t link;           // from << 32 | to
  std::uint64_t exporterAndDay;  // exporter << 32 | day
  bool operator<(const Seen &o) const {
    return link != o.link ? link < o.link : exporterAndDay < o.exporterAndDay;
  }
};

// Exporters are told apart by net, node and point: a node line with a
// zone and one without are the same system.
bool before(const NodeAddress &a, const NodeAddress &b) {
  return std::make_tuple(a.net, a.node, a.point) < std::make_tuple(b.net, b.node, b.point);
}
bool same(const NodeAddress &a, const NodeAddress &b) { return !before(a, b) && !before(b, a); }

// One exporter per system; exporterOf[e] for each export. Its zone is that
// of its latest export that gives one.
std::vector<Exporter> exportersOf(const std::vector<Export> &exports, std::vector<std::uint32_t> &exporterOf) {
  std::vector<const Export *> sorted;
  for (const Export &e : exports) sorted.push_back(&e);
  std::stable_sort(sorted.begin(), sorted.end(), [](const Export *a, const Export *b) { return before(a->node, b->node); });
  std::vector<Exporter> unique;
  std::uint32_t zoneMade = 0;
  std::int64_t latest = 0;
  for (const Export *e : sorted) {
    if (unique.empty() || !same(unique.back().node, e->node)) {
      unique.push_back(Exporter{e->node, e->made, e->madeAt, ""});
      latest = e->madeMoment;
      zoneMade = e->made;
      continue;
    }
    Exporter &x = unique.back();
    x.made = std::max(x.made, e->made);
    if (e->madeMoment > latest) {
      x.madeAt = e->madeAt;
      latest = e->madeMoment;
    }
    if (e->node.zone && (!x.node.zone || e->made >= zoneMade)) {
      x.node.zone = e->node.zone;
      zoneMade = e->made;
    }
  }
  for (Exporter &x : unique) x.text = x.node.text();
  for (const Export &e : exports) {
    auto at = std::lower_bound(unique.begin(), unique.end(), e.node,
                               [](const Exporter &x, const NodeAddress &n) { return before(x.node, n); });
    exporterOf.push_back(static_cast<std::uint32_t>(at - unique.begin()));
  }
  return unique;
}

// A loop's key: the least rotation of its systems, the first again at the
// end left out.
std::vector<std::uint32_t> cycleOf(const std::vector<std::uint32_t> &loop) {
  return leastRotation(loop.data(), loop.size() - 1);
}

void addSeen(std::vector<std::pair<std::uint32_t, std::uint32_t>> &seenBy, std::uint32_t exporter, std::uint32_t day) {
  auto at = std::lower_bound(seenBy.begin(), seenBy.end(), std::make_pair(exporter, 0u));
  if (at != seenBy.end() && at->first == exporter)
    at->second = std::max(at->second, day);
  else
    seenBy.insert(at, {exporter, day});
}

// The roots and loops of an area's sources; the latest export's root of
// each exporter.
void mergeRootsAndLoops(MapArea &area, std::vector<std::pair<Export *, ExportArea *>> &sources,
                        const std::vector<std::uint32_t> &exporterOf, const std::vector<Export> &exports) {
  struct Root {
    std::uint32_t made, system;
    int zone;
  };
  std::map<std::uint32_t, Root> roots;  // per exporter
  std::map<std::vector<std::uint32_t>, std::size_t> byCycle;
  for (auto &s : sources) {
    std::uint32_t exporter = exporterOf[static_cast<std::size_t>(s.first - exports.data())];
    if (s.second->hasRoot) {
      auto found = roots.find(exporter);
      if (found == roots.end() || s.first->made >= found->second.made)
        roots[exporter] = Root{s.first->made, packNetNode(s.second->root.net, s.second->root.node), s.second->root.zone};
    }
    for (ExportLoop &l : s.second->loops) {
      auto found = byCycle.emplace(cycleOf(l.systems), area.loops.size());
      if (found.second) area.loops.push_back(MapLoop{std::move(l.systems), l.day, {}});
      MapLoop &loop = area.loops[found.first->second];
      loop.day = std::max(loop.day, l.day);
      addSeen(loop.seenBy, exporter, l.day);
    }
    std::vector<ExportLoop>().swap(s.second->loops);
  }
  for (const auto &r : roots) {
    area.roots.emplace_back(r.first, r.second.system);
    area.rootZones.push_back(r.second.zone);
  }
}

constexpr std::uint32_t kNoId = 0xFFFFFFFFu;

// The links of an area's sources, sorted and grouped.
void mergeArea(MapArea &area, std::vector<std::pair<Export *, ExportArea *>> &sources,
               const std::vector<std::uint32_t> &exporterOf, const std::vector<Export> &exports) {
  mergeRootsAndLoops(area, sources, exporterOf, exports);
  std::size_t total = 0;
  for (auto &s : sources) total += s.second->links.size();
  // The sources in exporter order, so that each link's exports come
  // grouped in that order as they are counted into place below.
  std::vector<std::uint32_t> order(sources.size());
  for (std::uint32_t k = 0; k < order.size(); k++) order[k] = k;
  auto exporterOfSource = [&](std::uint32_t k) {
    return exporterOf[static_cast<std::size_t>(sources[k].first - exports.data())];
  };
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return exporterOfSource(a) < exporterOfSource(b); });
  // Each distinct link gets a number from an open-addressed table, then its
  // place among the links in order; the exports are counted into place.
  std::vector<std::uint64_t> keys;  // per id
  std::vector<std::uint32_t> slotId;  // an id per slot, or none
  auto slotOf = [&](std::uint64_t key) {
    const std::size_t mask = slotId.size() - 1;
    std::size_t slot = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 24) & mask;
    while (slotId[slot] != kNoId && keys[slotId[slot]] != key) slot = (slot + 1) & mask;
    return slot;
  };
  slotId.assign(1024, kNoId);
  for (std::uint32_t k : order)
    for (const ExportLink &l : sources[k].second->links) {
      const std::uint64_t key = static_cast<std::uint64_t>(l.from) << 32 | l.to;
      std::size_t slot = slotOf(key);
      if (slotId[slot] == kNoId) {
        slotId[slot] = static_cast<std::uint32_t>(keys.size());
        keys.push_back(key);
        if (2 * keys.size() > slotId.size()) {  // at most half full
          slotId.assign(2 * slotId.size(), kNoId);
          for (std::uint32_t id = 0; id < keys.size(); id++) slotId[slotOf(keys[id])] = id;
        }
      }
    }
  // The table's ids become the links' places in order.
  std::vector<std::uint32_t> rank(keys.size());
  for (std::uint32_t id = 0; id < rank.size(); id++) rank[id] = id;
  std::sort(rank.begin(), rank.end(), [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
  std::vector<std::uint32_t> placeOf(keys.size());
  for (std::uint32_t r = 0; r < rank.size(); r++) placeOf[rank[r]] = r;
  for (std::uint32_t &id : slotId)
    if (id != kNoId) id = placeOf[id];
  std::sort(keys.begin(), keys.end());
  std::vector<std::uint32_t>().swap(rank);
  std::vector<std::uint32_t>().swap(placeOf);
  std::vector<std::size_t> first(keys.size() + 1, 0);
  for (std::uint32_t k : order)
    for (const ExportLink &l : sources[k].second->links)
      first[slotId[slotOf(static_cast<std::uint64_t>(l.from) << 32 | l.to)] + 1]++;
  for (std::size_t r = 0; r < keys.size(); r++) first[r + 1] += first[r];
  std::vector<Seen> seen(total);
  std::vector<std::size_t> fill(first.begin(), first.end() - 1);
  for (std::uint32_t k : order) {
    const std::uint64_t exporter = exporterOfSource(k);
    area.carriers.push_back(static_cast<std::uint32_t>(exporter));
    for (const ExportLink &l : sources[k].second->links) {
      const std::uint64_t key = static_cast<std::uint64_t>(l.from) << 32 | l.to;
      seen[fill[slotId[slotOf(key)]]++] = Seen{key, exporter << 32 | l.day};
    }
    std::vector<ExportLink>().swap(sources[k].second->links);
  }
  // Within a link, one exporter's exports may give its days in any order.
  for (std::size_t r = 0; r < keys.size(); r++)
    if (!std::is_sorted(seen.begin() + first[r], seen.begin() + first[r + 1]))
      std::sort(seen.begin() + first[r], seen.begin() + first[r + 1]);
  std::vector<std::uint32_t>().swap(slotId);
  std::sort(area.carriers.begin(), area.carriers.end());
  area.carriers.erase(std::unique(area.carriers.begin(), area.carriers.end()), area.carriers.end());
  area.seenBy.reserve(seen.size());
  area.seenDays.reserve(seen.size());
  for (std::size_t i = 0; i < seen.size();) {
    const std::uint64_t key = seen[i].link;
    MergedLink link{static_cast<std::uint32_t>(key >> 32), static_cast<std::uint32_t>(key), 0,
                    static_cast<std::uint32_t>(area.seenBy.size()), 0};
    for (; i < seen.size() && seen[i].link == key; i++) {
      const std::uint32_t exporter = static_cast<std::uint32_t>(seen[i].exporterAndDay >> 32);
      const std::uint32_t day = static_cast<std::uint32_t>(seen[i].exporterAndDay);
      link.day = std::max(link.day, day);
      // An exporter's days come in ascending order: its last is its latest.
      if (area.seenBy.size() == link.seenBegin || area.seenBy.back() != exporter) {
        area.seenBy.push_back(exporter);
        area.seenDays.push_back(day);
      } else {
        area.seenDays.back() = day;
      }
    }
    link.seenEnd = static_cast<std::uint32_t>(area.seenBy.size());
    area.newest = std::max(area.newest, link.day);
    area.links.push_back(link);
  }
  area.seenBy.shrink_to_fit();
  area.seenDays.shrink_to_fit();
}

}  // namespace

std::string areaKey(const std::string &tag) {
  std::string key = tag;
  for (char &c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return key;
}

Map mergeExports(std::vector<Export> &exports, const std::vector<std::string> &onlyKeys, unsigned threads) {
  Map map;
  std::vector<std::uint32_t> exporterOf;
  map.exporters = exportersOf(exports, exporterOf);
  std::map<std::string, std::size_t> byKey;
  std::vector<std::vector<std::pair<Export *, ExportArea *>>> sources;
  for (Export &e : exports)
    for (ExportArea &a : e.areas) {
      std::string key = areaKey(a.tag);
      if (!onlyKeys.empty() && std::find(onlyKeys.begin(), onlyKeys.end(), key) == onlyKeys.end()) continue;
      auto found = byKey.emplace(key, byKey.size());
      if (found.second) {
        map.areas.emplace_back();
        map.areas.back().tag = a.tag;
        map.areas.back().key = key;
        sources.emplace_back();
      }
      sources[found.first->second].emplace_back(&e, &a);
    }
  parallelFor(map.areas.size(), threads,
                  [&](std::size_t i) { mergeArea(map.areas[i], sources[i], exporterOf, exports); });
  std::sort(map.areas.begin(), map.areas.end(), [](const MapArea &a, const MapArea &b) { return a.key < b.key; });
  return map;
}
