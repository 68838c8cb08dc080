/*
 * Joins the exports into one Map: areas are matched by their key in capitals, and links by sender
 * and receiver. mergeExports first fixes the sorted list of exporters, then lists for every wanted
 * area the exports that hold it, and lets mergeArea work on the areas in parallel. There the links
 * become pairs of numbers, and sorting them brings together all that belongs to one link. Merged
 * links are taken out of the exports on the way, so the same exports cannot be merged twice.
 */
#include "map/merge.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <tuple>
#include <thread>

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

bool before(const NodeAddress &a, const NodeAddress &b) {
  return std::make_tuple(a.zone, a.net, a.node, a.point) < std::make_tuple(b.zone, b.net, b.node, b.point);
}
bool same(const NodeAddress &a, const NodeAddress &b) { return !before(a, b) && !before(b, a); }

// One exporter per node line; exporterOf[e] for each export.
std::vector<Exporter> exportersOf(const std::vector<Export> &exports, std::vector<std::uint32_t> &exporterOf) {
  std::vector<Exporter> exporters;
  for (const Export &e : exports) exporters.push_back(Exporter{e.node, e.made, e.node.text()});
  std::sort(exporters.begin(), exporters.end(), [](const Exporter &a, const Exporter &b) { return before(a.node, b.node); });
  std::vector<Exporter> unique;
  for (const Exporter &e : exporters) {
    // Exports of one node are neighbours after the sort; they become one exporter with the latest
    // made day.
    if (!unique.empty() && same(unique.back().node, e.node))
      unique.back().made = std::max(unique.back().made, e.made);
    else
      unique.push_back(e);
  }
  for (const Export &e : exports) {
    auto at = std::lower_bound(unique.begin(), unique.end(), e.node,
                               [](const Exporter &x, const NodeAddress &n) { return before(x.node, n); });
    exporterOf.push_back(static_cast<std::uint32_t>(at - unique.begin()));
  }
  return unique;
}

// The links of an area's sources, sorted and grouped.
void mergeArea(MapArea &area, std::vector<std::pair<Export *, ExportArea *>> &sources,
               const std::vector<std::uint32_t> &exporterOf, const std::vector<Export> &exports) {
  std::size_t total = 0;
  for (auto &s : sources) total += s.second->links.size();
  std::vector<Seen> seen;
  seen.reserve(total);
  for (auto &s : sources) {
    // The export's index, from its place in the vector; exports must not be resized meanwhile.
    std::uint32_t exporter = exporterOf[static_cast<std::size_t>(s.first - exports.data())];
    area.carriers.push_back(exporter);
    for (const ExportLink &l : s.second->links)
      seen.push_back(Seen{static_cast<std::uint64_t>(l.from) << 32 | l.to, static_cast<std::uint64_t>(exporter) << 32 | l.day});
    // Frees the links at once, so they are not held twice over for every area.
    std::vector<ExportLink>().swap(s.second->links);
  }
  std::sort(area.carriers.begin(), area.carriers.end());
  area.carriers.erase(std::unique(area.carriers.begin(), area.carriers.end()), area.carriers.end());
  std::sort(seen.begin(), seen.end());
  area.seenBy.reserve(seen.size());
  for (std::size_t i = 0; i < seen.size();) {
    const std::uint64_t key = seen[i].link;
    // The upper half is the sender and the cast keeps the lower: from 1 to 2 is 4294967298, split
    // again into 1 and 2.
    MergedLink link{static_cast<std::uint32_t>(key >> 32), static_cast<std::uint32_t>(key), 0,
                    static_cast<std::uint32_t>(area.seenBy.size()), 0};
    for (; i < seen.size() && seen[i].link == key; i++) {
      const std::uint32_t exporter = static_cast<std::uint32_t>(seen[i].exporterAndDay >> 32);
      link.day = std::max(link.day, static_cast<std::uint32_t>(seen[i].exporterAndDay));
      // Equal exporters lie next to each other: 3, 3, 5 adds 3 and 5. The first test keeps the
      // last exporter of the link before from being taken for this one's.
      if (area.seenBy.size() == link.seenBegin || area.seenBy.back() != exporter) area.seenBy.push_back(exporter);
    }
    link.seenEnd = static_cast<std::uint32_t>(area.seenBy.size());
    area.newest = std::max(area.newest, link.day);
    area.links.push_back(link);
  }
  area.seenBy.shrink_to_fit();
}

}  // namespace

std::string areaKey(const std::string &tag) {
  std::string key = tag;
  for (char &c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return key;
}

// Each index is handed out once by the shared counter. The calling thread works too: 3 items and
// 16 threads start 2 more, and one thread starts none. Returns when all are done.
void forEachParallel(std::size_t count, unsigned threads, const std::function<void(std::size_t)> &work) {
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t i; (i = next++) < count;) work(i);
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads && t < count; t++) pool.emplace_back(worker);
  worker();
  for (std::thread &t : pool) t.join();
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
      // The size is taken before the insertion, so a new key gets the next index and a known one
      // keeps its own.
      auto found = byKey.emplace(key, byKey.size());
      if (found.second) {
        map.areas.push_back(MapArea{a.tag, key, {}, {}, {}, 0});
        sources.emplace_back();
      }
      sources[found.first->second].emplace_back(&e, &a);
    }
  forEachParallel(map.areas.size(), threads,
                  [&](std::size_t i) { mergeArea(map.areas[i], sources[i], exporterOf, exports); });
  // Only now, as sources and map.areas share their indexes until the merging is done.
  std::sort(map.areas.begin(), map.areas.end(), [](const MapArea &a, const MapArea &b) { return a.key < b.key; });
  return map;
}
