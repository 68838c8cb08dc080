/*
 * Turns one analysed area into its DOT text, its JSON and its HTML page, and the list of areas
 * into the index page. The writers read the merged map, the area's AreaFiles and the run's
 * MapFacts, and put text into a TextOut; only assignStems changes what it is given, and it has to
 * run before any file name is formed or linked. Small helpers make names, cells and lists of
 * exporters, several of them with a json flag that switches between quoted JSON and escaped HTML.
 * HTML helpers hand back text that is already escaped, so their callers join it without escaping
 * it again.
 */
#include "map/pages.h"

#include <algorithm>
#include <set>

#include "lib/date.h"
#include "map/escape.h"
#include "map/system.h"

namespace {

// Goes into a double-quoted attribute in pageHead, so it may hold single quotes but no double
// ones. Inline style has to stay allowed: kStyle is written into the page itself. Scripts fall
// under default-src 'none', so one added to a page would not run.
const char kPolicy[] = "default-src 'none'; style-src 'unsafe-inline'; img-src data:; base-uri 'none'; form-action 'none'";

const char kStyle[] =
    "body{font-family:sans-serif;margin:1.5em;color:#222}"
    "table{border-collapse:collapse;margin:.5em 0 1.5em}"
    "th,td{border:1px solid #bbb;padding:.2em .6em;text-align:left;vertical-align:top}"
    "th{background:#eee}.picture svg{max-width:100%;height:auto}"
    ".note{background:#fff6d5;padding:.5em;border:1px solid #e0c060}";

// The id of a system's box in the DOT text: an s and at least twelve hex digits, padded with
// zeros, so 0x1a2b gives s000000001a2b. Even a full 64-bit value takes 18 bytes with its end, well
// within the buffer.
std::string vertexId(std::uint64_t v) {
  char id[32];
  std::snprintf(id, sizeof id, "s%012llx", static_cast<unsigned long long>(v));
  return id;
}

// The name of a system of the area, with its zones.
std::string nameOf(const AreaFiles &a, std::uint64_t vertex) {
  const std::vector<SystemInfo> &systems = a.analysis.systems;
  // The binary search needs the systems in ascending vertex order.
  auto at = std::lower_bound(systems.begin(), systems.end(), vertex,
                             [](const SystemInfo &s, std::uint64_t v) { return s.vertex < v; });
  // A vertex the analysis does not list still gets a name, its plain address without what
  // SystemInfo would add.
  if (at == systems.end() || at->vertex != vertex) return vertexText(vertex);
  std::size_t i = static_cast<std::size_t>(at - systems.begin());
  // names runs beside systems, index for index; where it is empty or shorter, the name is worked
  // out from the system itself.
  return i < a.names.size() ? a.names[i] : systemName(*at);
}

// The systems that at least one node depends on, each once however many nodes name it; writeDot
// looks boxes up in it.
std::set<std::uint64_t> dependedOn(const AreaFiles &a) {
  std::set<std::uint64_t> systems;
  for (const NodeDependencies &d : a.analysis.dependencies)
    for (const Dependency &s : d.systems) systems.insert(s.system);
  return systems;
}

// At most kSeenByShown names on a page; the JSON has them all.
constexpr std::size_t kSeenByShown = 8;

// Joins the names of a range of exporter indexes, without brackets round them; an empty range
// gives empty text.
std::string seenByText(const Map &map, const std::vector<std::uint32_t>::const_iterator begin,
                       const std::vector<std::uint32_t>::const_iterator end, bool json) {
  std::string out;
  std::size_t n = 0, total = static_cast<std::size_t>(end - begin);
  for (auto i = begin; i != end; ++i, ++n) {
    // Checked before a ninth name is added, so exactly eight names get no tail, while ten give
    // eight names and " and 2 more". JSON passes this by and is never cut.
    if (!json && n == kSeenByShown) return out + " and " + std::to_string(total - n) + " more";
    if (i != begin) out += json ? "," : ", ";
    const std::string &node = map.exporters[*i].text;
    out += json ? jsonString(node) : htmlEscaped(node);
  }
  return out;
}

// Exporters with the last day each saw something.
std::string seenOnText(const Map &map, const std::vector<std::pair<std::uint32_t, std::uint32_t>> &seen, bool json) {
  // Each pair is an exporter's index and a day number. JSON makes an object of each; HTML puts the
  // date in brackets after the name and cuts the list as seenByText does.
  std::string out;
  for (std::size_t n = 0; n < seen.size(); n++) {
    const std::string &node = map.exporters[seen[n].first].text;
    if (json) {
      out += std::string(n ? ", " : "") + "{\"node\": " + jsonString(node) + ", \"lastSeen\": " +
             jsonString(isoDate(seen[n].second)) + "}";
      continue;
    }
    if (n == kSeenByShown) return out + " and " + std::to_string(seen.size() - n) + " more";
    out += std::string(n ? ", " : "") + htmlEscaped(node) + " (" + isoDate(seen[n].second) + ")";
  }
  return out;
}

// Pairs a link's slice of seenBy with the same slice of seenDays, giving a link the form that
// loops already have, so that seenOnText serves both. An index has to mean the same exporter in
// the two arrays.
std::vector<std::pair<std::uint32_t, std::uint32_t>> linkSeen(const MapArea &area, const MergedLink &l) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> seen;
  for (std::uint32_t k = l.seenBegin; k < l.seenEnd; k++) seen.emplace_back(area.seenBy[k], area.seenDays[k]);
  return seen;
}

// Opens a page up to and including the body tag; the writer that calls it has to end the page with
// kPageEnd. The title is escaped here, so callers pass it plain.
void pageHead(TextOut &out, const std::string &title) {
  out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"" + std::string(kPolicy) + "\">\n"
         "<meta name=\"viewport\" content=\"width=device-width\">\n<title>" + htmlEscaped(title) +
         "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
}

const char kPageEnd[] = "</body>\n</html>\n";

// Puts the text in as it stands: whatever comes from an export has to be escaped before it gets
// here.
std::string cell(const std::string &text) { return "<td>" + text + "</td>"; }

// "1 system", "2 systems".
std::string counted(std::size_t n, const char *noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// total is how many systems there are, which may be more than the list holds: three vertices with
// a total of 5 end in " and 2 more". JSON leaves total out of account, so its callers give the
// count elsewhere or pass a complete list. Names are parted by a space in HTML, as in a PATH line,
// and by a comma in JSON.
std::string namesText(const AreaFiles &a, const std::vector<std::uint64_t> &vertices, std::size_t total, bool json) {
  std::string out;
  for (std::size_t i = 0; i < vertices.size(); i++)
    out += (i ? json ? ", " : " " : "") + (json ? jsonString(nameOf(a, vertices[i])) : htmlEscaped(nameOf(a, vertices[i])));
  if (!json && total > vertices.size()) out += " and " + std::to_string(total - vertices.size()) + " more";
  return out;
}

// Ready-made HTML with both names escaped. The place is told only for a node with a root of its
// own; other nodes stand at their address, which the name already gives.
std::string nodeText(const Map &map, const AreaFiles &a, const NodeDependencies &d) {
  std::string node = htmlEscaped(map.exporters[d.exporter].text);
  return d.ownRoot ? node + " at its root " + htmlEscaped(nameOf(a, d.place)) : node;
}

void dependenciesTable(TextOut &out, const Map &map, const AreaFiles &a, const MapFacts &facts) {
  out << "<h2>Systems each node depends on</h2>\n"
         "<p>Over the feeds seen within " + std::to_string(facts.stoppedDays) +
         " days of the newest (stopped feeds are no way round): every such feed path from the systems named last "
         "to the node passes the system it depends on, so their mail reaches the node only through it. A node "
         "with a root of its own for the area stands at that root.</p>\n"
         "<table id=\"dependencies\">\n<tr><th>Node</th><th>Depends on</th><th>Systems whose mail comes only through "
         "it</th><th>Those systems</th></tr>\n";
  // A node gets either one row that says why nothing is listed, or one row for each system it
  // depends on. The order of the tests matters: a node outside the graph is reported as that,
  // whether or not it was also skipped.
  for (const NodeDependencies &d : a.analysis.dependencies) {
    std::string node = nodeText(map, a, d);
    if (!d.inGraph) out << "<tr>" + cell(node) + cell("(not among the area's links)") + cell("") + cell("") + "</tr>\n";
    else if (d.skipped)
      out << "<tr>" + cell(node) + cell("(not analysed: the area's analysis bound was reached)") + cell("") + cell("") +
                 "</tr>\n";
    else if (d.systems.empty()) out << "<tr>" + cell(node) + cell("none alone") + cell("") + cell("") + "</tr>\n";
    // Leaves before SystemsBehind is made, which is of use only to nodes that have systems to
    // list.
    if (d.systems.empty()) continue;
    // Made once for the node and asked again for each of its rows.
    const SystemsBehind behind(a.analysis, d);
    for (const Dependency &s : d.systems)
      out << "<tr class=\"dependency\">" + cell(node) + cell(htmlEscaped(nameOf(a, s.system))) +
                 cell(std::to_string(s.through)) + cell(namesText(a, behind.of(s.system), s.through, false)) + "</tr>\n";
  }
  out << "</table>\n";
}

// Widens the packed net/node numbers of the loop to vertices, which nameOf looks up. The first
// system is there again at the end, so a loop between A and B reads A B A.
std::string loopText(const AreaFiles &a, const MapLoop &loop, bool json) {
  std::vector<std::uint64_t> vertices;
  for (std::uint32_t system : loop.systems) vertices.push_back(vertexOf(system));
  return namesText(a, vertices, vertices.size(), json);
}

// Writes two sections that are easily confused: loops that mail was seen to run, taken from the
// exports, and cycles in the graph that mail could run, taken from the analysis.
void loopsTable(TextOut &out, const Map &map, const AreaFiles &a) {
  out << "<h2>Loops</h2>\n";
  if (a.area->loops.empty()) {
    out << "<p>None: no export saw a message reach a system it had passed.</p>\n";
  } else {
    out << "<p>Mail that came round to a system it had passed: the systems of its PATH from that system back to "
           "it, as the exporting nodes saw it, and the last day each saw it.</p>\n"
           "<table id=\"loops\">\n<tr><th>Systems in PATH order</th><th>Last seen</th><th>Seen by</th></tr>\n";
    for (const MapLoop &loop : a.area->loops)
      out << "<tr>" + cell(loopText(a, loop, false)) + cell(isoDate(loop.day)) + cell(seenOnText(map, loop.seenBy, false)) +
                 "</tr>\n";
    out << "</table>\n";
  }
  out << "<h2>Redundant routes</h2>\n";
  if (a.analysis.redundantRoutes.empty()) {
    out << "<p>None: no three or more systems feed each other round a cycle.</p>\n";
    // Only the routes table is left out here; the loops section before it is already complete.
    return;
  }
  // "Above" in this text means the loops table, so the two sections have to keep their order.
  out << "<p>Each set of systems feeds each other round a cycle of three or more: mail has more than one way "
         "between them, and duplicate checking keeps it from running round. This is no loop unless mail is seen "
         "to come round (above).</p>\n<table id=\"routes\">\n<tr><th>Systems</th></tr>\n";
  for (const auto &route : a.analysis.redundantRoutes) out << "<tr>" + cell(namesText(a, route, route.size(), false)) + "</tr>\n";
  out << "</table>\n";
}

// One row for both the links table and the stopped table; its cells have to match the columns of
// kLinkHeader.
std::string linkRow(const Map &map, const AreaFiles &a, const MergedLink &l) {
  const MapArea &area = *a.area;
  // The days are unsigned, and the subtraction can not wrap because mergeArea sets newest to the
  // greatest day of the area's links: with newest 100, a link last seen on day 93 shows 7.
  return "<tr>" + cell(htmlEscaped(nameOf(a, vertexOf(l.from)))) + cell(htmlEscaped(nameOf(a, vertexOf(l.to)))) +
         cell(isoDate(l.day)) + cell(std::to_string(area.newest - l.day)) + cell(seenOnText(map, linkSeen(area, l), false)) +
         "</tr>\n";
}

const char kLinkHeader[] =
    "<tr><th>Sender</th><th>Receiver</th><th>Last seen</th><th>Days before the newest</th><th>Seen by (its last "
    "day)</th></tr>\n";

void stoppedTable(TextOut &out, const Map &map, const AreaFiles &a, std::uint32_t days) {
  out << "<h2>Stopped feeds</h2>\n";
  if (a.analysis.stopped.empty()) {
    out << "<p>None: every link was seen within " + std::to_string(days) + " days of the newest.</p>\n";
    return;
  }
  out << "<p>Links last seen more than " + std::to_string(days) +
             " days before the area's newest day; they are not counted as ways round above.</p>\n"
             "<table id=\"stopped\">\n" + kLinkHeader;
  // stopped holds indexes into the area's links, so the links must not be sorted or thinned out
  // between the analysis and this.
  for (std::uint32_t i : a.analysis.stopped) out << linkRow(map, a, a.area->links[i]);
  out << "</table>\n";
}

// Every link of the area, stopped ones too; those appear in both tables.
void linksTable(TextOut &out, const Map &map, const AreaFiles &a) {
  out << "<h2>Links</h2>\n<table id=\"links\">\n" + std::string(kLinkHeader);
  for (const MergedLink &l : a.area->links) out << linkRow(map, a, l);
  out << "</table>\n";
}

void systemsTable(TextOut &out, const Map &map, const AreaFiles &a) {
  out << "<h2>Systems</h2>\n<table id=\"systems\">\n<tr><th>System</th><th>Last seen</th><th>Seen by</th></tr>\n";
  // A lastSeen of 0 means that no day is known and leaves the cell blank, where isoDate would be
  // given a day that is none.
  for (const SystemInfo &s : a.analysis.systems)
    out << "<tr>" + cell(htmlEscaped(systemName(s)) + (s.exporter ? " (exports)" : "")) +
               cell(s.lastSeen ? isoDate(s.lastSeen) : "") + cell(seenByText(map, s.seenBy.begin(), s.seenBy.end(), false)) +
               "</tr>\n";
  out << "</table>\n";
}

// A node's tree of the area as etrail grows it from the node's own links:
// below each system the systems it received the area's mail from, each
// link used once.
class TreeLines {
 public:
  // links: the node's own, as (receiver, sender), sorted.
  TreeLines(const AreaFiles &a, std::vector<std::pair<std::uint32_t, std::uint32_t>> links)
      : a_(a), byReceiver_(std::move(links)), used_(byReceiver_.size(), false) {}

  std::size_t lines() const { return lines_; }

  // Draws one tree for each object: the links used stay marked, so a second call would find them
  // gone. A root without links of its own gives a tree of one line.
  std::string draw(std::uint64_t root) {
    text_ = htmlEscaped(nameOf(a_, root)) + "\n";
    lines_ = 1;
    grow(systemOf(root), "");
    return text_;
  }

 private:
  // Adds the systems below one system, depth first. Since no link is taken twice, feeds that run
  // in a circle still end: with A fed by B and B fed by A, a tree from A shows A, B, A and stops,
  // the last A finding its link used.
  void grow(std::uint32_t system, const std::string &indent) {
    // No sender is below 0, so this finds the first link of the receiver, and the links after it
    // follow in ascending order of sender.
    auto first = std::lower_bound(byReceiver_.begin(), byReceiver_.end(), std::make_pair(system, 0u));
    std::vector<std::size_t> children;
    for (auto i = first; i != byReceiver_.end() && i->first == system; ++i) {
      std::size_t at = static_cast<std::size_t>(i - byReceiver_.begin());
      if (!used_[at]) {
        // All links of this receiver are taken before any child is drawn. If the system turns up
        // again further down, it stands there without children, and they stay here at its first
        // place.
        used_[at] = true;
        children.push_back(at);
      }
    }
    for (std::size_t c = 0; c < children.size(); c++) {
      // Reached only when one more child is waiting, so a tree of exactly kTreeLines lines gets no
      // dots. Writing the dots takes lines_ one past the limit, and the next test then ends this
      // level and the levels above it: the dots come once, and a tree has at most kTreeLines + 1
      // lines.
      if (lines_ == kTreeLines) {
        text_ += indent + "...\n";
        lines_++;
      }
      if (lines_ > kTreeLines) return;
      bool last = c + 1 == children.size();
      std::uint32_t child = byReceiver_[children[c]].second;
      text_ += indent + (last ? "\u2514\u2500\u2500" : "\u251C\u2500\u2500") + htmlEscaped(nameOf(a_, vertexOf(child))) + "\n";
      lines_++;
      // The indent grows by three columns, the width of the branch just drawn. The upright goes on
      // only while further children of this system follow below.
      grow(child, indent + (last ? "   " : "\u2502  "));
    }
  }

  const AreaFiles &a_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> byReceiver_;  // (receiver, sender), sorted
  // Beside byReceiver_: whether the tree has drawn that link.
  std::vector<bool> used_;
  std::string text_;
  std::size_t lines_ = 0;
};

void treesSection(TextOut &out, const Map &map, const AreaFiles &a) {
  out << "<h2>Each node's tree</h2>\n<p>The tree each exporting node draws for the area from its own links: below "
         "each system the systems it received the area's mail from.</p>\n";
  const MapArea &area = *a.area;
  // One list of links for each carrier, in the order of carriers. The loop below takes own[i] for
  // the node of dependencies[i], so the two have to be in the same order.
  std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> own(area.carriers.size());
  for (const MergedLink &l : area.links)
    for (std::uint32_t k = l.seenBegin; k < l.seenEnd; k++) {
      // The search finds the exporter itself, not just a place for it: mergeArea enters each
      // exporter with a source for the area among the carriers and leaves them sorted.
      auto at = std::lower_bound(area.carriers.begin(), area.carriers.end(), area.seenBy[k]);
      // Receiver first, the other way round from the link, because TreeLines looks up what feeds a
      // system.
      own[static_cast<std::size_t>(at - area.carriers.begin())].emplace_back(l.to, l.from);
    }
  std::size_t lines = 0;
  for (std::size_t i = 0; i < a.analysis.dependencies.size(); i++) {
    // Tested between trees and not within one, so the last tree shown is complete up to its own
    // limit and may carry the page past kTreeLinesPerPage.
    if (lines >= kTreeLinesPerPage) {
      out << "<p>The trees of " + std::to_string(a.analysis.dependencies.size() - i) +
                 " more nodes are left out: a page shows " + std::to_string(kTreeLinesPerPage) + " lines of trees.</p>\n";
      break;
    }
    const NodeDependencies &d = a.analysis.dependencies[i];
    // TreeLines searches its links by halving and does not sort them itself.
    std::sort(own[i].begin(), own[i].end());
    TreeLines tree(a, std::move(own[i]));
    out << "<h3>" + nodeText(map, a, d) + "</h3>\n<pre class=\"tree\">" + tree.draw(d.place) + "</pre>\n";
    lines += tree.lines();
  }
}

void pictureSection(TextOut &out, const AreaFiles &a) {
  if (!a.svg.empty()) {
    // The picture goes into the page's body, where an XML declaration or doctype ahead of the svg
    // element has no place, so the text before it is dropped. Without such an element the frame
    // stays empty.
    std::size_t start = a.svg.find("<svg");
    out << "<div class=\"picture\">\n" + (start == std::string::npos ? std::string() : a.svg.substr(start)) +
               "</div>\n<p>Arrows run from sender to receiver. Filled: where an exporting node stands; double red: a "
               "system some node depends on alone; orange: a loop that mail ran; dashed grey: a stopped feed; dotted: a "
               "point fed by its boss.</p>\n";
    return;
  }
  out << "<p class=\"note\" id=\"nopicture\">No picture: " + htmlEscaped(a.noPicture) + ".";
  // The advice to install is given for this one reason; after another failure dot may well be
  // there, and only the command to draw by hand is shown.
  if (a.noPicture == kNoDot)
    out << " Install Graphviz (Debian: <code>apt-get install graphviz</code>) and run etrail-map again, or draw it";
  else
    out << " It may be drawn";
  out << " from the DOT file: <code>dot -Tsvg " + htmlEscaped(areaFileName(a, ".dot")) + " -o " +
             htmlEscaped(areaFileName(a, ".svg")) + "</code>.</p>\n";
}

// The objects for a dependsOn array, without its brackets; nothing at all for a node that depends
// on no system, which leaves the array empty. The count comes from the analysis and the list from
// SystemsBehind, and unlike HTML the list gets no note when it is the shorter.
std::string dependsOnJson(const AreaFiles &a, const NodeDependencies &d) {
  std::string out;
  if (d.systems.empty()) return out;
  const SystemsBehind behind(a.analysis, d);
  for (std::size_t j = 0; j < d.systems.size(); j++) {
    const std::vector<std::uint64_t> names = behind.of(d.systems[j].system);
    out += std::string(j ? ", " : "") + "{\"system\": " + jsonString(vertexText(d.systems[j].system)) +
           ", \"systemsOnlyThrough\": " + std::to_string(d.systems[j].through) + ", \"systems\": [" +
           namesText(a, names, names.size(), true) + "]}";
  }
  return out;
}

}  // namespace

// Written without a full stop, as pictureSection adds one. pictureSection also compares the reason
// with this text, so a missing dot has to be reported with this very constant.
const char kNoDot[] = "Graphviz's dot program was not found";

// The prefix is the one removeOtherAreaFiles looks for: with another here, pages of areas that
// have gone would stay in the directory.
std::string areaFileName(const AreaFiles &a, const char *extension) { return "area-" + a.stem + extension; }

// Gives areas whose keys come to the same file stem different names, in the order of the list.
// Three that all give X become X, X-2 and X-3; if another area already holds X-2, the next free
// number is taken. The pages link to each other by these names, so they must not change once
// writing has begun.
void assignStems(std::vector<AreaFiles> &areas) {
  std::set<std::string> taken;
  for (AreaFiles &a : areas) {
    std::string base = fileStem(a.area->key), stem = base;
    for (int n = 2; !taken.insert(stem).second; n++) stem = base + "-" + std::to_string(n);
    a.stem = stem;
  }
}

void writeDot(TextOut &out, const AreaFiles &a) {
  const std::set<std::uint64_t> depended = dependedOn(a);
  std::set<std::uint64_t> inLoops;
  std::set<std::pair<std::uint32_t, std::uint32_t>> loopLinks;
  for (const MapLoop &loop : a.area->loops)
    for (std::size_t i = 0; i < loop.systems.size(); i++) {
      inLoops.insert(vertexOf(loop.systems[i]));
      // Each system with the one before it. As the first system is repeated at the end, the link
      // that closes the loop is among them: A B A gives A to B and B to A.
      if (i) loopLinks.emplace(loop.systems[i - 1], loop.systems[i]);
    }
  out << "// etrail-map: the merged links of one area; arrows from sender to receiver\n"
         "digraph area {\n  graph [label=" + dotString(a.area->tag) + ", labelloc=t, fontname=\"Helvetica\"];\n"
         "  node [shape=box, fontname=\"Helvetica\", fontsize=11];\n  edge [fontname=\"Helvetica\", fontsize=9];\n";
  for (const SystemInfo &s : a.analysis.systems) {
    // Graphviz carries id, and the class of the edges below, over into the SVG, where boxes and
    // arrows can be found by them.
    std::string attrs = "id=" + dotString(vertexId(s.vertex)) + ", label=" + dotString(systemName(s));
    if (s.exporter) attrs += ", style=filled, fillcolor=\"#cfe3ff\"";
    // Being depended on wins over being in a loop, as both would set the color. The fill of an
    // exporter is a separate attribute and goes with either.
    if (depended.count(s.vertex)) attrs += ", penwidth=2.5, color=\"#b02020\", peripheries=2";
    else if (inLoops.count(s.vertex)) attrs += ", color=\"#d08000\"";
    out << "  " + dotString(vertexText(s.vertex)) + " [" + attrs + "];\n";
  }
  // A set, so that each link's index can be looked up as the links are gone through.
  std::set<std::uint32_t> stopped(a.analysis.stopped.begin(), a.analysis.stopped.end());
  for (std::size_t i = 0; i < a.area->links.size(); i++) {
    const MergedLink &l = a.area->links[i];
    std::string from = vertexText(vertexOf(l.from)), to = vertexText(vertexOf(l.to));
    std::string attrs = "class=\"link\", tooltip=" +
                        dotString(nameOf(a, vertexOf(l.from)) + " to " + nameOf(a, vertexOf(l.to)) + ", last seen " + isoDate(l.day));
    // A stopped link is drawn grey even when a loop once ran over it.
    if (stopped.count(static_cast<std::uint32_t>(i))) attrs += ", style=dashed, color=\"#999999\"";
    else if (loopLinks.count({l.from, l.to})) attrs += ", color=\"#d08000\"";
    out << "  " + dotString(from) + " -> " + dotString(to) + " [" + attrs + "];\n";
  }
  // These come from the analysis and are not among the area's links, so they get a class and a
  // style of their own.
  for (const auto &f : a.analysis.pointFeeds)
    out << "  " + dotString(vertexText(f.first)) + " -> " + dotString(vertexText(f.second)) +
               " [class=\"boss\", style=dotted, tooltip=\"a point is fed by its boss\"];\n";
  out << "}\n";
}

// Writes the whole of what is known, without the cuts the page makes. Each item brings the comma
// before it, except the first, so an empty list stays valid JSON. The plain vertexText address
// names a system in most places and is what ties links, systems and stopped feeds together; names
// with zones appear as "address" and in the lists of loops and dependencies.
void writeJson(TextOut &out, const Map &map, const AreaFiles &a, const MapFacts &facts) {
  const MapArea &area = *a.area;
  out << "{\n  \"format\": \"etrail-map\",\n  \"version\": 2,\n  \"made\": " + jsonString(facts.made) +
             ",\n  \"area\": " + jsonString(area.tag) + ",\n";
  // A newest of 0 means the area has no links, which is given as null and not as a date.
  out << "  \"newest\": " + (area.newest ? jsonString(isoDate(area.newest)) : std::string("null")) + ",\n";
  out << "  \"stoppedAfterDays\": " + std::to_string(facts.stoppedDays) + ",\n";
  // Goes by the SVG text itself, so the attempt at a picture has to be over before this is
  // written.
  out << "  \"picture\": " + std::string(a.svg.empty() ? "false" : "true") + ",\n  \"exports\": [";
  for (std::size_t i = 0; i < a.analysis.dependencies.size(); i++) {
    const NodeDependencies &d = a.analysis.dependencies[i];
    const Exporter &e = map.exporters[d.exporter];
    out << std::string(i ? "," : "") + "\n    {\"node\": " + jsonString(e.text) + ", \"made\": " +
               jsonString(e.madeAt) + ", \"root\": " +
               (d.ownRoot ? jsonString(vertexText(d.place)) : std::string("null")) + "}";
  }
  out << "\n  ],\n  \"systems\": [";
  for (std::size_t i = 0; i < a.analysis.systems.size(); i++) {
    const SystemInfo &s = a.analysis.systems[i];
    std::string zones;
    for (int z : s.zones) zones += (zones.empty() ? "" : ", ") + std::to_string(z);
    out << std::string(i ? "," : "") + "\n    {\"system\": " + jsonString(vertexText(s.vertex)) + ", \"address\": " +
               jsonString(systemName(s)) + ", \"zones\": [" + zones + "], \"lastSeen\": " +
               (s.lastSeen ? jsonString(isoDate(s.lastSeen)) : std::string("null")) + ", \"exports\": " +
               (s.exporter ? "true" : "false") + ", \"seenBy\": [" + seenByText(map, s.seenBy.begin(), s.seenBy.end(), true) +
               "]}";
  }
  out << "\n  ],\n  \"links\": [";
  // The same indexes serve twice: here as a flag on each link, and at the end as a list with the
  // days each feed lies behind the newest.
  std::set<std::uint32_t> stopped(a.analysis.stopped.begin(), a.analysis.stopped.end());
  for (std::size_t i = 0; i < area.links.size(); i++) {
    const MergedLink &l = area.links[i];
    out << std::string(i ? "," : "") + "\n    {\"from\": " + jsonString(vertexText(vertexOf(l.from))) + ", \"to\": " +
               jsonString(vertexText(vertexOf(l.to))) + ", \"lastSeen\": " + jsonString(isoDate(l.day)) +
               ", \"stopped\": " + (stopped.count(static_cast<std::uint32_t>(i)) ? "true" : "false") + ", \"seenBy\": [" +
               seenOnText(map, linkSeen(area, l), true) + "]}";
  }
  out << "\n  ],\n  \"pointFeeds\": [";
  for (std::size_t i = 0; i < a.analysis.pointFeeds.size(); i++)
    out << std::string(i ? "," : "") + "\n    {\"boss\": " + jsonString(vertexText(a.analysis.pointFeeds[i].first)) +
               ", \"point\": " + jsonString(vertexText(a.analysis.pointFeeds[i].second)) + "}";
  out << "\n  ],\n  \"dependencies\": [";
  for (std::size_t i = 0; i < a.analysis.dependencies.size(); i++) {
    const NodeDependencies &d = a.analysis.dependencies[i];
    // "analysed" is false for a node outside the graph as well as for a skipped one, so that an
    // empty dependsOn can be told from one that was never worked out.
    out << std::string(i ? "," : "") + "\n    {\"node\": " + jsonString(map.exporters[d.exporter].text) +
               ", \"standsAt\": " + jsonString(vertexText(d.place)) + ", \"inGraph\": " + (d.inGraph ? "true" : "false") +
               ", \"analysed\": " + (d.inGraph && !d.skipped ? "true" : "false") + ", \"dependsOn\": [" +
               dependsOnJson(a, d) + "]}";
  }
  out << "\n  ],\n  \"loops\": [";
  for (std::size_t i = 0; i < area.loops.size(); i++)
    out << std::string(i ? "," : "") + "\n    {\"systems\": [" + loopText(a, area.loops[i], true) + "], \"lastSeen\": " +
               jsonString(isoDate(area.loops[i].day)) + ", \"seenBy\": [" + seenOnText(map, area.loops[i].seenBy, true) +
               "]}";
  out << "\n  ],\n  \"redundantRoutes\": [";
  for (std::size_t i = 0; i < a.analysis.redundantRoutes.size(); i++) {
    const std::vector<std::uint64_t> &route = a.analysis.redundantRoutes[i];
    out << std::string(i ? "," : "") + "\n    [";
    for (std::size_t j = 0; j < route.size(); j++) out << std::string(j ? ", " : "") + jsonString(vertexText(route[j]));
    out << "]";
  }
  out << "\n  ],\n  \"stopped\": [";
  for (std::size_t i = 0; i < a.analysis.stopped.size(); i++) {
    const MergedLink &l = area.links[a.analysis.stopped[i]];
    out << std::string(i ? "," : "") + "\n    {\"from\": " + jsonString(vertexText(vertexOf(l.from))) + ", \"to\": " +
               jsonString(vertexText(vertexOf(l.to))) + ", \"lastSeen\": " + jsonString(isoDate(l.day)) +
               ", \"daysBeforeNewest\": " + std::to_string(area.newest - l.day) + "}";
  }
  out << "\n  ]\n}\n";
}

void writeAreaPage(TextOut &out, const Map &map, const AreaFiles &a, const MapFacts &facts) {
  const MapArea &area = *a.area;
  pageHead(out, area.tag + " - etrail-map");
  out << "<p><a href=\"index.html\">All areas</a></p>\n<h1>" + htmlEscaped(area.tag) + "</h1>\n";
  // The number of exports is that of the carriers, where several exports of one system count as
  // one.
  out << "<p>" + counted(a.analysis.systems.size(), "system") + ", " + counted(area.links.size(), "link") +
             " from " + counted(area.carriers.size(), "export") +
             (area.newest ? ", the newest seen " + isoDate(area.newest) : std::string()) + "; map made " +
             htmlEscaped(facts.made) + ". Files: <a href=\"" + htmlEscaped(areaFileName(a, ".dot")) +
             "\">DOT</a>, <a href=\"" + htmlEscaped(areaFileName(a, ".json")) + "\">JSON</a>.</p>\n";
  out << "<table id=\"exports\">\n<tr><th>Exporting node</th><th>Export made</th><th>Stands at</th></tr>\n";
  for (const NodeDependencies &d : a.analysis.dependencies)
    out << "<tr>" + cell(htmlEscaped(map.exporters[d.exporter].text)) + cell(htmlEscaped(map.exporters[d.exporter].madeAt)) +
               cell(d.ownRoot ? "its root " + htmlEscaped(nameOf(a, d.place)) : "its address") + "</tr>\n";
  out << "</table>\n";
  // The order of the sections is part of their wording: the notes on redundant routes and on
  // stopped feeds speak of what stands above them.
  pictureSection(out, a);
  dependenciesTable(out, map, a, facts);
  loopsTable(out, map, a);
  stoppedTable(out, map, a, facts.stoppedDays);
  treesSection(out, map, a);
  linksTable(out, map, a);
  systemsTable(out, map, a);
  out << kPageEnd;
}

// Needs the area pages to have been tried already, since written decides between a link and a
// note. It uses the stored counts and hasPicture and not the analysis or the SVG, so those need
// not be held until now.
void writeIndexPage(TextOut &out, const Map &map, const std::vector<AreaFiles> &areas, const MapFacts &facts) {
  pageHead(out, "Echo areas - etrail-map");
  out << "<h1>Echo areas</h1>\n<p>" + counted(areas.size(), "area") + " from the exports of " +
             counted(map.exporters.size(), "system") + "; feeds are stopped after " +
             counted(facts.stoppedDays, "day") + "; map made " + htmlEscaped(facts.made) + ".</p>\n";
  out << "<table id=\"areas\">\n<tr><th>Area</th><th>Systems</th><th>Links</th><th>Exports</th><th>Newest</th>"
         "<th>Loops</th><th>Stopped feeds</th><th>Picture</th></tr>\n";
  for (const AreaFiles &a : areas)
    out << "<tr class=\"area\">" +
               cell(a.written ? "<a href=\"" + htmlEscaped(areaFileName(a, ".html")) + "\">" + htmlEscaped(a.area->tag) + "</a>"
                              : htmlEscaped(a.area->tag) + " (its page could not be written)") +
               cell(std::to_string(a.systemCount)) + cell(std::to_string(a.area->links.size())) +
               cell(std::to_string(a.area->carriers.size())) + cell(a.area->newest ? isoDate(a.area->newest) : "") +
               cell(std::to_string(a.area->loops.size())) + cell(std::to_string(a.stoppedCount)) +
               cell(a.hasPicture ? "yes" : "no") + "</tr>\n";
  out << "</table>\n<h2>Exporting systems</h2>\n<table id=\"exporters\">\n<tr><th>System</th><th>Export made</th></tr>\n";
  for (const Exporter &e : map.exporters) out << "<tr>" + cell(htmlEscaped(e.text)) + cell(htmlEscaped(e.madeAt)) + "</tr>\n";
  out << "</table>\n" << kPageEnd;
}
