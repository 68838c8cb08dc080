// A table of small graphs: whom each exporting node depends on, the
// loops mail ran, the redundant routes and the stopped feeds.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "lib/date.h"
#include "map/analysis.h"
#include "map/export_reader.h"
#include "map/merge.h"
#include "map/pages.h"

namespace {

// An export of node with one area A whose links are "FROM TO DAY" with
// DAY as days of December 2026; more: its other lines of the area (root,
// loop).
std::string exportOf(const std::string &node, const std::vector<std::string> &links, const std::string &more = "") {
  std::string text = "etrail-export 2\nnode " + node + "\nmade 2026-12-31 23:00:00 +0100\narea A\n" + more;
  for (const std::string &l : links) {
    std::string from = l.substr(0, l.find(' ')), rest = l.substr(l.find(' ') + 1);
    std::string to = rest.substr(0, rest.find(' ')), day = rest.substr(rest.find(' ') + 1);
    text += "link " + from + " " + to + " 2026-12-" + (day.size() == 1 ? "0" : "") + day + "\n";
  }
  return text + "end\n";
}

// Reads the texts in order into one Export each and merges them. A text that is not read whole
// fails the test by EXPECT, yet the merge still runs, so look at that failure first when a row
// goes wrong.
Map mapOf(const std::vector<std::string> &texts) {
  std::vector<Export> exports(texts.size());
  std::vector<std::string> messages;
  for (std::size_t i = 0; i < texts.size(); i++)
    EXPECT_EQ(readExportText("e" + std::to_string(i), texts[i], exports[i], messages), ReadOutcome::kWhole);
  // The empty list picks no area by tag, so area A is kept.
  return mergeExports(exports, {}, 2);
}

// "NODE: SYSTEM(COUNT) ..." per exporter; "NODE: -" when it is no system
// of the links.
std::string dependencies(const Map &map, const AreaAnalysis &a) {
  std::string out;
  for (const NodeDependencies &d : a.dependencies) {
    out += map.exporters[d.exporter].node.text() + ":";
    if (!d.inGraph) out += " -";
    if (d.ownRoot) out += " at " + vertexText(d.place);
    for (const Dependency &s : d.systems) out += " " + vertexText(s.system) + "(" + std::to_string(s.through) + ")";
    out += ";";
  }
  return out;
}

// The loops mail ran, then "|" and the redundant routes.
std::string loops(const MapArea &area, const AreaAnalysis &a) {
  std::string out;
  for (const MapLoop &loop : area.loops) {
    for (std::uint32_t s : loop.systems) out += vertexText(vertexOf(s)) + " ";
    out += ";";
  }
  out += "|";
  for (const auto &route : a.redundantRoutes) {
    for (std::uint64_t v : route) out += vertexText(v) + " ";
    out += ";";
  }
  return out;
}

// The entries of stopped are indexes into area.links, so area must be the one that a was made
// from.
std::string stopped(const MapArea &area, const AreaAnalysis &a) {
  std::string out;
  for (std::uint32_t i : a.stopped)
    out += vertexText(vertexOf(area.links[i].from)) + ">" + vertexText(vertexOf(area.links[i].to)) + " ";
  return out;
}

TEST(MapAnalysis, SmallGraphs) {
  const struct {
    const char *name;
    std::vector<std::string> exports;
    const char *dependencies, *loops, *stopped;
  } cases[] = {
      {"a chain: each uplink carries all beyond it",
       {exportOf("1/1", {"1/2 1/1 30", "1/3 1/2 30", "1/4 1/3 30"})},
       "1/1: 1/2(2) 1/3(1);", "|", ""},
      {"a diamond: two ways round, the system before them is alone",
       {exportOf("1/1", {"1/5 1/4 30", "1/4 1/2 30", "1/4 1/3 30", "1/2 1/1 30", "1/3 1/1 30"})},
       "1/1: 1/4(1);", "|", ""},
      {"a diamond with one way stopped: no way round, the live side carries all",
       {exportOf("1/1", {"1/5 1/4 30", "1/4 1/2 30", "1/4 1/3 30", "1/2 1/1 30", "1/3 1/1 20"})},
       "1/1: 1/2(2) 1/4(1);", "|", "1/3>1/1 "},
      {"two-way feeds: echomail goes both ways, no loop, no one alone",
       {exportOf("1/1", {"1/2 1/1 30", "1/3 1/1 30", "1/1 1/2 30", "1/1 1/3 30"})},
       "1/1:;", "|", ""},
      {"a chain of two-way feeds: no loop, no redundant route",
       {exportOf("1/1", {"1/2 1/1 30", "1/1 1/2 30", "1/3 1/2 30", "1/2 1/3 30"})},
       "1/1: 1/2(1);", "|", ""},
      {"a PATH loop: a loop, as the node saw it",
       {exportOf("1/1", {"1/2 1/1 30", "1/1 1/2 30"}, "loop 2026-12-30 1/1 1/2 1/1\n")},
       "1/1:;", "1/1 1/2 1/1 ;|", ""},
      {"a ring of two-way feeds: a redundant route, no loop",
       {exportOf("1/1", {"1/1 1/2 30", "1/2 1/1 30", "1/2 1/3 30", "1/3 1/2 30", "1/3 1/1 30", "1/1 1/3 30",
                         "1/4 1/3 30"})},
       "1/1: 1/3(1);", "|1/1 1/2 1/3 ;", ""},
      {"a one-way ring and a two-way feed; stopped after more than 7 days, not at 7",
       {exportOf("1/1", {"2/1 2/2 31", "2/2 2/3 31", "2/3 2/1 31", "2/1 1/1 24", "3/1 3/2 23", "3/2 3/1 31",
                         "3/1 1/1 31"})},
       "1/1: 2/1(2) 2/3(1) 3/1(1);", "|2/1 2/2 2/3 ;", "3/1>3/2 "},
      {"a point depends on its boss for all; its boss on the uplink",
       {exportOf("2:1/1.5", {"1/2 1/1 30", "1/3 1/2 30"})},
       "2:1/1.5: 1/1(2) 1/2(1);", "|", ""},
      {"a node with a root of its own for the area stands at its root",
       {exportOf("2:1/1", {"1/2 1/9 30", "1/3 1/2 30", "1/4 1/1 30"}, "root 2:1/9\n")},
       "2:1/1: at 1/9 1/2(1);", "|", ""},
      {"systems fed by the node's feeders that never feed it count for nothing",
       {exportOf("1/1", {"1/2 1/1 30", "1/3 1/2 30", "1/2 1/5 30", "1/3 1/6 30", "1/4 1/3 30", "1/1 1/7 30"})},
       "1/1: 1/2(2) 1/3(1);", "|", ""},
      {"an exporter that no link names",
       {exportOf("9/9", {"1/2 1/1 30"})},
       "9/9: -;", "|", ""},
      {"two exports merged: the wiring only both together show; a stopped feed is no way round",
       {exportOf("1/1", {"1/2 1/1 30", "1/3 1/2 30"}), exportOf("1/3", {"1/4 1/3 30", "1/5 1/4 30", "1/1 1/4 2"})},
       "1/1: 1/2(3) 1/3(2) 1/4(1);1/3: 1/4(1);", "|1/1 1/2 1/3 1/4 ;", "1/1>1/4 "},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Map map = mapOf(c.exports);
    ASSERT_EQ(map.areas.size(), 1u);
    AreaAnalysis a = analyseArea(map, map.areas[0], 7);
    EXPECT_EQ(dependencies(map, a), c.dependencies);
    EXPECT_EQ(loops(map.areas[0], a), c.loops);
    EXPECT_EQ(stopped(map.areas[0], a), c.stopped);
  }
}

// Each dependency names the systems behind it, from the node's own
// dominator tree: for a node whose upstream is a small part of the area
// (its own graph) and for one whose upstream is most of it (the area's).
TEST(MapAnalysis, TheSystemsBehindEachDependency) {
  std::vector<std::string> longChain;
  for (int i = 2; i <= 30; i++) longChain.push_back("9/" + std::to_string(i) + " 9/" + std::to_string(i - 1) + " 30");
  Map map = mapOf({exportOf("1/1", {"1/2 1/1 30", "1/3 1/2 30", "1/4 1/3 30", "1/5 1/3 30"}), exportOf("9/1", longChain)});
  AreaAnalysis a = analyseArea(map, map.areas[0], 7);
  auto behind = [&](std::size_t node, std::size_t dependency) {
    std::string out;
    const NodeDependencies &d = a.dependencies[node];
    for (std::uint64_t v : SystemsBehind(a, d).of(d.systems[dependency].system)) out += vertexText(v) + " ";
    return out;
  };
  ASSERT_EQ(dependencies(map, a).substr(0, 19), "1/1: 1/2(3) 1/3(2);");
  EXPECT_EQ(behind(0, 0), "1/3 1/4 1/5 ");
  EXPECT_EQ(behind(0, 1), "1/4 1/5 ");
  ASSERT_EQ(a.dependencies[1].systems.size(), 28u);
  EXPECT_EQ(a.dependencies[1].systems[0].through, 28u);
  EXPECT_EQ(behind(1, 0), "9/3 9/4 9/5 9/6 9/7 9/8 9/9 9/10 ") << "at most eight named";
  EXPECT_EQ(behind(1, 27), "9/30 ");
}

// Once an area's nodes have cost the bound, the nodes after are skipped,
// and the page says so.
TEST(MapAnalysis, NodesBeyondTheBoundAreSkipped) {
  Map map = mapOf({exportOf("1/1", {"1/2 1/1 30", "1/3 1/2 30"}), exportOf("1/3", {"1/4 1/3 30"}),
                   exportOf("1/4", {"1/5 1/4 30"})});
  AreaAnalysis a = analyseArea(map, map.areas[0], 7, 5);
  ASSERT_EQ(a.dependencies.size(), 3u);
  EXPECT_FALSE(a.dependencies[0].skipped);
  EXPECT_EQ(a.dependencies[0].systems.size(), 3u);
  EXPECT_TRUE(a.dependencies[1].skipped && a.dependencies[2].skipped);
  EXPECT_TRUE(a.dependencies[1].systems.empty());
  AreaFiles files;
  files.area = &map.areas[0];
  files.analysis = a;
  files.stem = "a";
  std::string page;
  TextOut out([&page](const std::string &block) {
    page += block;
    return true;
  });
  writeAreaPage(out, map, files, MapFacts{7, "2027-01-03 06:30:00 UTC"});
  out.finish();
  EXPECT_NE(page.find("<tr><td>1/3</td><td>(not analysed: the area's analysis bound was reached)</td>"),
            std::string::npos);
  EXPECT_NE(page.find("map made 2027-01-03 06:30:00 UTC"), std::string::npos);
}

// An exporter's time is that of its latest export, told at UTC whatever
// the offsets, and shown as exported in the pages and the JSON.
TEST(MapMerge, AnExporterShowsItsLatestExportsTime) {
  auto at = [](const std::string &made) {
    return "etrail-export 2\nnode 1/1\nmade " + made + "\narea A\nlink 1/2 1/1 2026-12-30\nend\n";
  };
  Map map = mapOf({at("2026-12-31 09:00:00 +0000"), at("2026-12-31 10:00:00 +0200"),
                   "etrail-export 1\nnode 1/1\nmade 2026-12-31\narea A\nend\n", at("2026-12-31 08:30:00 -0100")});
  ASSERT_EQ(map.exporters.size(), 1u);
  EXPECT_EQ(map.exporters[0].madeAt, "2026-12-31 08:30:00 -0100") << "09:30 at UTC, the latest";
  AreaFiles files;
  files.area = &map.areas[0];
  files.analysis = analyseArea(map, map.areas[0], 7);
  files.stem = "a";
  std::string page, json;
  TextOut pageOut([&page](const std::string &block) {
    page += block;
    return true;
  });
  TextOut jsonOut([&json](const std::string &block) {
    json += block;
    return true;
  });
  writeAreaPage(pageOut, map, files, MapFacts{7, "2027-01-03 06:30:00 UTC"});
  pageOut.finish();
  writeJson(jsonOut, map, files, MapFacts{7, "2027-01-03 06:30:00 UTC"});
  jsonOut.finish();
  EXPECT_NE(page.find("<tr><td>1/1</td><td>2026-12-31 08:30:00 -0100</td>"), std::string::npos) << page;
  EXPECT_NE(json.find("{\"node\": \"1/1\", \"made\": \"2026-12-31 08:30:00 -0100\""), std::string::npos) << json;
}

// A link on the map when any export holds it; its day the latest; every
// node that saw it, once, however often it exported it.
TEST(MapMerge, UnionLatestDayAndWhoSawIt) {
  Map map = mapOf({exportOf("1/1", {"1/2 1/1 10", "1/3 1/2 20"}), exportOf("1/9", {"1/3 1/2 25", "1/4 1/9 5"}),
                   exportOf("1/1", {"1/3 1/2 22"})});
  ASSERT_EQ(map.exporters.size(), 2u) << "exports of one node are one exporter";
  const MapArea &area = map.areas[0];
  ASSERT_EQ(area.links.size(), 3u);
  const MergedLink &shared = area.links[1];
  EXPECT_EQ(vertexText(vertexOf(shared.from)), "1/3");
  EXPECT_EQ(isoDate(shared.day), "2026-12-25");
  ASSERT_EQ(shared.seenEnd - shared.seenBegin, 2u);
  EXPECT_EQ(map.exporters[area.seenBy[shared.seenBegin]].node.text(), "1/1");
  EXPECT_EQ(map.exporters[area.seenBy[shared.seenBegin + 1]].node.text(), "1/9");
  EXPECT_EQ(isoDate(area.seenDays[shared.seenBegin]), "2026-12-22") << "each node keeps the day it last saw it";
  EXPECT_EQ(isoDate(area.seenDays[shared.seenBegin + 1]), "2026-12-25");
  EXPECT_EQ(isoDate(area.newest), "2026-12-25");
}

// One system is one exporter however its node line is spelt: with its
// Random exports of few systems, a node exporting several times with its
// days in any order and a link twice in one export: the merge gives each
// link once, in order, its latest day, and each node that saw it once
// with the latest day that node gave.
TEST(MapMerge, AgreesWithAPlainUnionOnRandomExports) {
  std::mt19937 random(28);
  for (int round = 0; round < 60; round++) {
    SCOPED_TRACE(round);
    std::vector<std::string> texts;
    // (from, to) -> exporter -> latest day
    std::map<std::pair<std::string, std::string>, std::map<std::string, int>> expected;
    const int exports = 1 + static_cast<int>(random() % 8);
    for (int e = 0; e < exports; e++) {
      const std::string node = "1/" + std::to_string(1 + random() % 4);
      std::vector<std::string> links;
      for (int k = static_cast<int>(random() % 30); k > 0; k--) {
        const std::string from = std::to_string(random() % 3) + "/" + std::to_string(random() % 5);
        const std::string to = std::to_string(random() % 3) + "/" + std::to_string(random() % 5);
        if (from == to) continue;
        const int day = 1 + static_cast<int>(random() % 30);
        links.push_back(from + " " + to + " " + std::to_string(day));
        int &latest = expected[{from, to}][node];
        latest = std::max(latest, day);
      }
      texts.push_back(exportOf(node, links));
    }
    Map map = mapOf(texts);
    ASSERT_EQ(map.areas.size(), 1u);
    const MapArea &area = map.areas[0];
    std::map<std::pair<std::string, std::string>, std::map<std::string, int>> got;
    for (std::size_t i = 0; i < area.links.size(); i++) {
      const MergedLink &l = area.links[i];
      if (i > 0) {
        const MergedLink &p = area.links[i - 1];
        EXPECT_TRUE(p.from < l.from || (p.from == l.from && p.to < l.to)) << "each link once, in order";
      }
      auto &seen = got[{vertexText(vertexOf(l.from)), vertexText(vertexOf(l.to))}];
      std::uint32_t latest = 0;
      for (std::uint32_t j = l.seenBegin; j < l.seenEnd; j++) {
        if (j > l.seenBegin) {
          EXPECT_LT(area.seenBy[j - 1], area.seenBy[j]) << "each node once, ascending";
        }
        seen[map.exporters[area.seenBy[j]].node.text()] =
            static_cast<int>(area.seenDays[j] - kDate(2026, 12, 1).dayNumber + 1);
        latest = std::max(latest, area.seenDays[j]);
      }
      EXPECT_EQ(l.day, latest);
    }
    EXPECT_EQ(got, expected);
  }
}

// A system's observers are those of its links, and the node standing
// there, each once and ascending, whichever order the links give them in.
TEST(MapAnalysis, ASystemsObserversAreThoseOfItsLinksOnRandomExports) {
  std::mt19937 random(82);
  for (int round = 0; round < 60; round++) {
    SCOPED_TRACE(round);
    std::vector<std::string> texts;
    std::map<std::string, std::set<std::string>> expected;  // system -> nodes
    for (int e = 1 + static_cast<int>(random() % 12); e > 0; e--) {
      const std::string node = "1/" + std::to_string(1 + random() % 9);
      std::vector<std::string> links;
      for (int k = 1 + static_cast<int>(random() % 12); k > 0; k--) {
        const std::string from = "1/" + std::to_string(random() % 6), to = "1/" + std::to_string(random() % 6);
        if (from == to) continue;
        links.push_back(from + " " + to + " 20");
        expected[from].insert(node);
        expected[to].insert(node);
      }
      texts.push_back(exportOf(node, links));
    }
    Map map = mapOf(texts);
    ASSERT_EQ(map.areas.size(), 1u);
    for (const Exporter &x : map.exporters)
      if (expected.count(x.text)) expected[x.text].insert(x.text);
    const AreaAnalysis a = analyseArea(map, map.areas[0], 30);
    std::map<std::string, std::set<std::string>> got;
    for (const SystemInfo &s : a.systems) {
      for (std::size_t j = 1; j < s.seenBy.size(); j++) EXPECT_LT(s.seenBy[j - 1], s.seenBy[j]) << vertexText(s.vertex);
      for (std::uint32_t e : s.seenBy) got[vertexText(s.vertex)].insert(map.exporters[e].text);
    }
    EXPECT_EQ(got, expected);
  }
}

// zone from the latest export that gives one; its root is the latest's.
TEST(MapMerge, OneSystemIsOneExporterWithOrWithoutItsZone) {
  Map map = mapOf({exportOf("100/1", {"1/2 100/1 10"}, "root 1/9\n"), exportOf("2:100/1", {"1/3 100/1 20"}),
                   exportOf("100/1", {"1/4 100/1 30"}, "root 1/8\n")});
  ASSERT_EQ(map.exporters.size(), 1u);
  EXPECT_EQ(map.exporters[0].text, "2:100/1");
  const MapArea &area = map.areas[0];
  EXPECT_EQ(area.carriers.size(), 1u);
  ASSERT_EQ(area.roots.size(), 1u);
  EXPECT_EQ(vertexText(vertexOf(area.roots[0].second)), "1/8") << "of exports of one day, the last named";
  AreaAnalysis a = analyseArea(map, area, 7);
  ASSERT_EQ(a.systems.size(), 4u);
  EXPECT_EQ(systemName(a.systems[0]), "2:1/2");
}

// A node's root exported with its zone shows that zone, however the node
// is zoned: a gate between zones can be seen.
TEST(MapMerge, ARootKeepsItsOwnZone) {
  Map map = mapOf({exportOf("2:100/1", {"5020/1018 5020/100 30", "100/7 100/1 30"}, "root 1:5020/100\n")});
  AreaAnalysis a = analyseArea(map, map.areas[0], 7);
  std::string names;
  for (const SystemInfo &s : a.systems) names += systemName(s) + (s.exporter ? "*" : "") + " ";
  EXPECT_EQ(names, "2:100/1 2:100/7 1:5020/100* 2:5020/1018 ")
      << "only the root carries a zone of its own: PATHs do not tell the others'";
}

// Loops of several exports are one when they go round the same systems the
// same way, wherever begun; each node that saw one keeps its day.
TEST(MapMerge, LoopsOfSeveralNodes) {
  Map map = mapOf({exportOf("1/1", {"1/2 1/1 30"}, "loop 2026-12-20 1/1 1/2 1/3 1/1\nloop 2026-12-21 1/1 1/3 1/2 1/1\n"),
                   exportOf("1/5", {"1/2 1/5 30"}, "loop 2026-12-28 1/2 1/3 1/1 1/2\n")});
  const MapArea &area = map.areas[0];
  ASSERT_EQ(area.loops.size(), 2u);
  EXPECT_EQ(vertexText(vertexOf(area.loops[0].systems[0])), "1/1");
  EXPECT_EQ(isoDate(area.loops[0].day), "2026-12-28");
  ASSERT_EQ(area.loops[0].seenBy.size(), 2u);
  EXPECT_EQ(isoDate(area.loops[0].seenBy[0].second), "2026-12-20");
  EXPECT_EQ(map.exporters[area.loops[0].seenBy[1].first].text, "1/5");
  EXPECT_EQ(area.loops[1].seenBy.size(), 1u) << "the other way round is another loop";
}

// Tags alike but for letter case are one area, as for etrail; --area
// picks areas in either case.
TEST(MapMerge, TagsInEitherCaseAreOneArea) {
  std::string a = "etrail-export 1\nnode 1/1\nmade 2026-12-31\narea Echo\nlink 1/2 1/1 2026-12-31\narea OTHER\nend\n";
  std::string b = "etrail-export 1\nnode 1/2\nmade 2026-12-31\narea ECHO\nlink 1/3 1/2 2026-12-31\nend\n";
  std::vector<Export> exports(2);
  std::vector<std::string> messages;
  readExportText("a", a, exports[0], messages);
  readExportText("b", b, exports[1], messages);
  // The key made from "echo" picks both Echo and ECHO and leaves out OTHER, so one area remains.
  Map map = mergeExports(exports, {areaKey("echo")}, 1);
  ASSERT_EQ(map.areas.size(), 1u);
  // The spelling of the first export is the one shown.
  EXPECT_EQ(map.areas[0].tag, "Echo");
  EXPECT_EQ(map.areas[0].links.size(), 2u);
  EXPECT_EQ(map.areas[0].carriers.size(), 2u);
}

}  // namespace
