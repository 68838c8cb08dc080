/*
 * Turns the analysed areas of a merged map into text: DOT, JSON and an HTML page for an area, and
 * one index page over the areas. The builders return strings and leave the writing to their
 * caller. assignStems has to run first, since file names and links are made from the stems.
 * dotText needs no picture, so its output can be drawn before jsonText, areaPage and indexPage,
 * which look at svg to tell whether there is one. Exporters and stopped links are held as indexes,
 * so neither list may be reordered in between.
 */
#include "map/pages.h"

#include <algorithm>
#include <set>

#include "lib/date.h"
#include "map/escape.h"
#include "map/system.h"

namespace {

// With default-src 'none' a browser runs no script and loads no outside file for these pages.
// Inline styles stay allowed because page() puts kStyle into the document itself; a script or
// linked stylesheet added to a page would do nothing until this changes.
const char kPolicy[] = "default-src 'none'; style-src 'unsafe-inline'; img-src data:; base-uri 'none'; form-action 'none'";

const char kStyle[] =
    "body{font-family:sans-serif;margin:1.5em;color:#222}"
    "table{border-collapse:collapse;margin:.5em 0 1.5em}"
    "th,td{border:1px solid #bbb;padding:.2em .6em;text-align:left;vertical-align:top}"
    "th{background:#eee}.picture svg{max-width:100%;height:auto}"
    ".note{background:#fff6d5;padding:.5em;border:1px solid #e0c060}";

// Twelve hex digits hold the 48 bits in use: net, node and point, 16 bits each. Net 5020, node
// 1042, point 0 gives s139c04120000. The leading letter keeps the id from starting with a digit.
std::string vertexId(std::uint64_t v) {
  char id[32];
  std::snprintf(id, sizeof id, "s%012llx", static_cast<unsigned long long>(v));
  return id;
}

// Joins the systems of all nodes' dependencies into one set, so that dotText can test each vertex
// once however many nodes depend on it.
std::set<std::uint64_t> dependedOn(const AreaFiles &a) {
  std::set<std::uint64_t> systems;
  for (const NodeDependencies &d : a.analysis.dependencies)
    for (const Dependency &s : d.systems) systems.insert(s.system);
  return systems;
}

// At most kSeenByShown names on a page; the JSON has them all.
constexpr std::size_t kSeenByShown = 8;

// Follows exporter indexes from begin up to, but not including, end into map.exporters. For JSON
// it yields the quoted elements without the brackets, which jsonText adds; an empty range gives an
// empty string in both forms.
std::string seenByText(const Map &map, const std::vector<std::uint32_t>::const_iterator begin,
                       const std::vector<std::uint32_t>::const_iterator end, bool json) {
  std::string out;
  std::size_t n = 0, total = static_cast<std::size_t>(end - begin);
  for (auto i = begin; i != end; ++i, ++n) {
    // Tested before the separator is added, so no comma is left hanging. With 11 exporters the
    // ninth pass has n = 8 and ends the text with "and 3 more"; with exactly 8 the loop ends first
    // and nothing is added.
    if (!json && n == kSeenByShown) return out + " and " + std::to_string(total - n) + " more";
    if (i != begin) out += json ? "," : ", ";
    const std::string &node = map.exporters[*i].text;
    out += json ? jsonString(node) : htmlEscaped(node);
  }
  return out;
}

// The title is escaped here, so callers pass it raw; the body goes in as it is and must already be
// finished HTML.
std::string page(const std::string &title, const std::string &body) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"" + std::string(kPolicy) + "\">\n"
         "<meta name=\"viewport\" content=\"width=device-width\">\n<title>" + htmlEscaped(title) +
         "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n" + body + "</body>\n</html>\n";
}

// Adds no escaping, because some callers pass markup such as a link. Tags, addresses and other
// text from the exports have to be escaped before they get here.
std::string cell(const std::string &text) { return "<td>" + text + "</td>"; }

std::string dependenciesTable(const Map &map, const AreaFiles &a) {
  std::string out = "<h2>Systems each node depends on</h2>\n"
                    "<p>Every feed path from these systems to the node passes the system named: their mail reaches "
                    "the node only through it.</p>\n<table id=\"dependencies\">\n<tr><th>Node</th><th>Depends on</th>"
                    "<th>Systems whose mail comes only through it</th></tr>\n";
  for (const NodeDependencies &d : a.analysis.dependencies) {
    std::string node = htmlEscaped(map.exporters[d.exporter].text);
    if (!d.inGraph) out += "<tr>" + cell(node) + cell("(not among the area's links)") + cell("") + "</tr>\n";
    else if (d.systems.empty()) out += "<tr>" + cell(node) + cell("none alone") + cell("") + "</tr>\n";
    // Runs after either case above too; with no systems it adds nothing, so a node that depends on
    // none keeps its single row. Otherwise the node's name is repeated in a row for each system.
    for (const Dependency &s : d.systems)
      out += "<tr class=\"dependency\">" + cell(node) + cell(htmlEscaped(vertexText(s.system))) +
             cell(std::to_string(s.through)) + "</tr>\n";
  }
  return out + "</table>\n";
}

std::string loopsTable(const AreaFiles &a) {
  std::string out = "<h2>Loops</h2>\n";
  if (a.analysis.loops.empty()) return out + "<p>None: no systems feed each other round a cycle.</p>\n";
  out += "<p>Each set of systems feeds each other round a cycle.</p>\n<table id=\"loops\">\n<tr><th>Systems</th></tr>\n";
  for (const auto &loop : a.analysis.loops) {
    std::string systems;
    for (std::uint64_t v : loop) systems += (systems.empty() ? "" : " ") + htmlEscaped(vertexText(v));
    out += "<tr>" + cell(systems) + "</tr>\n";
  }
  return out + "</table>\n";
}

// The link must belong to this area, as seenBegin and seenEnd are offsets into its seenBy. The
// subtraction is unsigned and relies on newest being the latest day among the area's links: newest
// 100 and day 93 give 7, and the newest link itself gives 0.
std::string linkRow(const Map &map, const MapArea &area, const MergedLink &l) {
  return "<tr>" + cell(htmlEscaped(vertexText(vertexOf(l.from)))) + cell(htmlEscaped(vertexText(vertexOf(l.to)))) +
         cell(isoDate(l.day)) + cell(std::to_string(area.newest - l.day)) +
         cell(seenByText(map, area.seenBy.begin() + l.seenBegin, area.seenBy.begin() + l.seenEnd, false)) + "</tr>\n";
}

const char kLinkHeader[] =
    "<tr><th>Sender</th><th>Receiver</th><th>Last seen</th><th>Days before the newest</th><th>Seen by</th></tr>\n";

// days is only printed here; which links count as stopped was settled in the analysis. The caller
// has to pass the same limit the analysis used, or the sentence and the rows disagree.
std::string stoppedTable(const Map &map, const AreaFiles &a, std::uint32_t days) {
  std::string out = "<h2>Stopped feeds</h2>\n";
  if (a.analysis.stopped.empty())
    return out + "<p>None: every link was seen within " + std::to_string(days) + " days of the newest.</p>\n";
  out += "<p>Links last seen more than " + std::to_string(days) + " days before the area's newest day.</p>\n"
         "<table id=\"stopped\">\n" + kLinkHeader;
  for (std::uint32_t i : a.analysis.stopped) out += linkRow(map, *a.area, a.area->links[i]);
  return out + "</table>\n";
}

std::string linksTable(const Map &map, const AreaFiles &a) {
  std::string out = "<h2>Links</h2>\n<table id=\"links\">\n" + std::string(kLinkHeader);
  for (const MergedLink &l : a.area->links) out += linkRow(map, *a.area, l);
  return out + "</table>\n";
}

std::string systemsTable(const Map &map, const AreaFiles &a) {
  std::string out = "<h2>Systems</h2>\n<table id=\"systems\">\n<tr><th>System</th><th>Last seen</th><th>Seen by</th></tr>\n";
  // A lastSeen of 0 means that there is no date, so the cell stays empty instead of showing a
  // converted 0.
  for (const SystemInfo &s : a.analysis.systems)
    out += "<tr>" + cell(htmlEscaped(vertexText(s.vertex)) + (s.exporter ? " (exports)" : "")) +
           cell(s.lastSeen ? isoDate(s.lastSeen) : "") + cell(seenByText(map, s.seenBy.begin(), s.seenBy.end(), false)) +
           "</tr>\n";
  return out + "</table>\n";
}

std::string pictureSection(const AreaFiles &a) {
  if (!a.svg.empty()) {
    // An SVG file usually opens with an XML declaration and a doctype, which have no place in the
    // middle of an HTML body, so the text is taken from the svg element on. Without such an
    // element the frame stays empty.
    std::size_t start = a.svg.find("<svg");
    return "<div class=\"picture\">\n" + (start == std::string::npos ? std::string() : a.svg.substr(start)) +
           "</div>\n<p>Arrows run from sender to receiver. Filled: a system that exported the area; double red: a "
           "system some node depends on alone; orange: a loop; dashed grey: a stopped feed; dotted: a point fed by "
           "its boss.</p>\n";
  }
  return "<p class=\"note\" id=\"nopicture\">No picture: " + htmlEscaped(a.noPicture) +
         ". Install Graphviz (Debian: <code>apt-get install graphviz</code>) and run etrail-map again, or draw it "
         "from the DOT file: <code>dot -Tsvg " + htmlEscaped(areaFileName(a, ".dot")) + " -o " +
         htmlEscaped(areaFileName(a, ".svg")) + "</code>.</p>\n";
}

}  // namespace

// The extension brings its own dot: stem "x" and ".dot" give "area-x.dot". The links in the pages
// are built here, so files have to be written under these same names.
std::string areaFileName(const AreaFiles &a, const char *extension) { return "area-" + a.stem + extension; }

// The order of the vector decides who keeps the plain stem: the first area with a given base gets
// it, later ones get a number. The same areas in the same order therefore get the same names
// again.
void assignStems(std::vector<AreaFiles> &areas) {
  std::set<std::string> taken;
  for (AreaFiles &a : areas) {
    std::string base = fileStem(a.area->key), stem = base;
    // insert both tests and claims the name, so a numbered stem is checked against the plain ones
    // as well. Bases "abc", "abc-2", "abc" give "abc", "abc-2" and "abc-3", because the third
    // finds both earlier names taken.
    for (int n = 2; !taken.insert(stem).second; n++) stem = base + "-" + std::to_string(n);
    a.stem = stem;
  }
}

// Vertices are named by vertexText in the node statements and in the arrows alike; dot joins the
// two by that name, so a change to one has to be made to the other.
std::string dotText(const AreaFiles &a) {
  const std::set<std::uint64_t> depended = dependedOn(a);
  std::set<std::uint64_t> inLoops;
  for (const auto &loop : a.analysis.loops) inLoops.insert(loop.begin(), loop.end());
  std::string out = "// etrail-map: the merged links of one area; arrows from sender to receiver\n"
                    "digraph area {\n  graph [label=" + dotString(a.area->tag) + ", labelloc=t, fontname=\"Helvetica\"];\n"
                    "  node [shape=box, fontname=\"Helvetica\", fontsize=11];\n  edge [fontname=\"Helvetica\", fontsize=9];\n";
  for (const SystemInfo &s : a.analysis.systems) {
    std::string attrs = "id=" + dotString(vertexId(s.vertex)) + ", label=" + dotString(vertexText(s.vertex));
    if (s.exporter) attrs += ", style=filled, fillcolor=\"#cfe3ff\"";
    // Being depended on wins over being in a loop: a system that is both gets the red double
    // border and no orange. The exporter's fill is separate and combines with either.
    if (depended.count(s.vertex)) attrs += ", penwidth=2.5, color=\"#b02020\", peripheries=2";
    else if (inLoops.count(s.vertex)) attrs += ", color=\"#d08000\"";
    out += "  " + dotString(vertexText(s.vertex)) + " [" + attrs + "];\n";
  }
  std::set<std::uint32_t> stopped(a.analysis.stopped.begin(), a.analysis.stopped.end());
  for (std::size_t i = 0; i < a.area->links.size(); i++) {
    const MergedLink &l = a.area->links[i];
    std::string from = vertexText(vertexOf(l.from)), to = vertexText(vertexOf(l.to));
    std::string attrs = "class=\"link\", tooltip=" + dotString(from + " to " + to + ", last seen " + isoDate(l.day));
    // analysis.stopped holds positions in area->links, hence the loop by index. Stopped is tested
    // first, so a stopped link inside a loop is drawn grey and dashed, not orange.
    if (stopped.count(static_cast<std::uint32_t>(i))) attrs += ", style=dashed, color=\"#999999\"";
    else if (inLoops.count(vertexOf(l.from)) && inLoops.count(vertexOf(l.to))) attrs += ", color=\"#d08000\"";
    out += "  " + dotString(from) + " -> " + dotString(to) + " [" + attrs + "];\n";
  }
  // Merged links hold only net and node, so arrows from a boss to its point cannot come from the
  // loop above and are added from pointFeeds.
  for (const auto &f : a.analysis.pointFeeds)
    out += "  " + dotString(vertexText(f.first)) + " -> " + dotString(vertexText(f.second)) +
           " [class=\"boss\", style=dotted, tooltip=\"a point is fed by its boss\"];\n";
  return out + "}\n";
}

// The document is put together by hand. Each list writes its comma before every element but the
// first, so empty lists stay valid JSON; the std::string around that choice is needed because two
// C strings cannot be joined with +. Unknown dates become null, and text from the exports passes
// through jsonString.
std::string jsonText(const Map &map, const AreaFiles &a, std::uint32_t stoppedDays) {
  const MapArea &area = *a.area;
  std::string out = "{\n  \"format\": \"etrail-map\",\n  \"version\": 1,\n  \"area\": " + jsonString(area.tag) + ",\n";
  out += "  \"newest\": " + (area.newest ? jsonString(isoDate(area.newest)) : std::string("null")) + ",\n";
  out += "  \"stoppedAfterDays\": " + std::to_string(stoppedDays) + ",\n";
  out += "  \"picture\": " + std::string(a.svg.empty() ? "false" : "true") + ",\n  \"exports\": [";
  for (std::size_t i = 0; i < area.carriers.size(); i++) {
    const Exporter &e = map.exporters[area.carriers[i]];
    out += std::string(i ? "," : "") + "\n    {\"node\": " + jsonString(e.text) + ", \"made\": " +
           jsonString(isoDate(e.made)) + "}";
  }
  out += "\n  ],\n  \"systems\": [";
  for (std::size_t i = 0; i < a.analysis.systems.size(); i++) {
    const SystemInfo &s = a.analysis.systems[i];
    out += std::string(i ? "," : "") + "\n    {\"system\": " + jsonString(vertexText(s.vertex)) + ", \"lastSeen\": " +
           (s.lastSeen ? jsonString(isoDate(s.lastSeen)) : std::string("null")) + ", \"exports\": " +
           (s.exporter ? "true" : "false") + ", \"seenBy\": [" + seenByText(map, s.seenBy.begin(), s.seenBy.end(), true) + "]}";
  }
  out += "\n  ],\n  \"links\": [";
  // The same indexes serve twice: here they set the "stopped" flag of each link, and at the end
  // they fill the "stopped" list, which repeats those links with their distance from the newest
  // day.
  std::set<std::uint32_t> stopped(a.analysis.stopped.begin(), a.analysis.stopped.end());
  for (std::size_t i = 0; i < area.links.size(); i++) {
    const MergedLink &l = area.links[i];
    out += std::string(i ? "," : "") + "\n    {\"from\": " + jsonString(vertexText(vertexOf(l.from))) + ", \"to\": " +
           jsonString(vertexText(vertexOf(l.to))) + ", \"lastSeen\": " + jsonString(isoDate(l.day)) +
           ", \"stopped\": " + (stopped.count(static_cast<std::uint32_t>(i)) ? "true" : "false") + ", \"seenBy\": [" +
           seenByText(map, area.seenBy.begin() + l.seenBegin, area.seenBy.begin() + l.seenEnd, true) + "]}";
  }
  out += "\n  ],\n  \"pointFeeds\": [";
  for (std::size_t i = 0; i < a.analysis.pointFeeds.size(); i++)
    out += std::string(i ? "," : "") + "\n    {\"boss\": " + jsonString(vertexText(a.analysis.pointFeeds[i].first)) +
           ", \"point\": " + jsonString(vertexText(a.analysis.pointFeeds[i].second)) + "}";
  out += "\n  ],\n  \"dependencies\": [";
  for (std::size_t i = 0; i < a.analysis.dependencies.size(); i++) {
    const NodeDependencies &d = a.analysis.dependencies[i];
    out += std::string(i ? "," : "") + "\n    {\"node\": " + jsonString(map.exporters[d.exporter].text) +
           ", \"inGraph\": " + (d.inGraph ? "true" : "false") + ", \"dependsOn\": [";
    for (std::size_t j = 0; j < d.systems.size(); j++)
      out += std::string(j ? ", " : "") + "{\"system\": " + jsonString(vertexText(d.systems[j].system)) +
             ", \"systemsOnlyThrough\": " + std::to_string(d.systems[j].through) + "}";
    out += "]}";
  }
  out += "\n  ],\n  \"loops\": [";
  for (std::size_t i = 0; i < a.analysis.loops.size(); i++) {
    out += std::string(i ? "," : "") + "\n    [";
    for (std::size_t j = 0; j < a.analysis.loops[i].size(); j++)
      out += std::string(j ? ", " : "") + jsonString(vertexText(a.analysis.loops[i][j]));
    out += "]";
  }
  out += "\n  ],\n  \"stopped\": [";
  for (std::size_t i = 0; i < a.analysis.stopped.size(); i++) {
    const MergedLink &l = area.links[a.analysis.stopped[i]];
    out += std::string(i ? "," : "") + "\n    {\"from\": " + jsonString(vertexText(vertexOf(l.from))) + ", \"to\": " +
           jsonString(vertexText(vertexOf(l.to))) + ", \"lastSeen\": " + jsonString(isoDate(l.day)) +
           ", \"daysBeforeNewest\": " + std::to_string(area.newest - l.day) + "}";
  }
  return out + "\n  ]\n}\n";
}

// The tag is escaped for the heading but handed to page() raw, which escapes the title itself. The
// links are bare file names, so the page, its DOT and JSON files and index.html have to lie in one
// directory.
std::string areaPage(const Map &map, const AreaFiles &a, std::uint32_t stoppedDays) {
  const MapArea &area = *a.area;
  std::string body = "<p><a href=\"index.html\">All areas</a></p>\n<h1>" + htmlEscaped(area.tag) + "</h1>\n";
  body += "<p>" + std::to_string(a.analysis.systems.size()) + " systems, " + std::to_string(area.links.size()) +
          " links from " + std::to_string(area.carriers.size()) + " exports" +
          (area.newest ? ", the newest seen " + isoDate(area.newest) : std::string()) + ". Files: <a href=\"" +
          htmlEscaped(areaFileName(a, ".dot")) + "\">DOT</a>, <a href=\"" + htmlEscaped(areaFileName(a, ".json")) +
          "\">JSON</a>.</p>\n";
  body += pictureSection(a);
  body += dependenciesTable(map, a) + loopsTable(a) + stoppedTable(map, a, stoppedDays) + linksTable(map, a) +
          systemsTable(map, a);
  return page(area.tag + " - etrail-map", body);
}

// Rows follow the order of the areas as given. stoppedDays only fills the sentence at the top; the
// counts of stopped feeds come from each area's analysis.
std::string indexPage(const Map &map, const std::vector<AreaFiles> &areas, std::uint32_t stoppedDays) {
  std::string body = "<h1>Echo areas</h1>\n<p>" + std::to_string(areas.size()) + " areas from the exports of " +
                     std::to_string(map.exporters.size()) + " systems; feeds are stopped after " +
                     std::to_string(stoppedDays) + " days.</p>\n";
  body += "<table id=\"areas\">\n<tr><th>Area</th><th>Systems</th><th>Links</th><th>Exports</th><th>Newest</th>"
          "<th>Loops</th><th>Stopped feeds</th><th>Picture</th></tr>\n";
  for (const AreaFiles &a : areas)
    body += "<tr class=\"area\">" + cell("<a href=\"" + htmlEscaped(areaFileName(a, ".html")) + "\">" +
                                         htmlEscaped(a.area->tag) + "</a>") +
            cell(std::to_string(a.analysis.systems.size())) + cell(std::to_string(a.area->links.size())) +
            cell(std::to_string(a.area->carriers.size())) + cell(a.area->newest ? isoDate(a.area->newest) : "") +
            cell(std::to_string(a.analysis.loops.size())) + cell(std::to_string(a.analysis.stopped.size())) +
            cell(a.svg.empty() ? "no" : "yes") + "</tr>\n";
  body += "</table>\n<h2>Exporting systems</h2>\n<table id=\"exporters\">\n<tr><th>System</th><th>Export made</th></tr>\n";
  for (const Exporter &e : map.exporters)
    body += "<tr>" + cell(htmlEscaped(e.text)) + cell(isoDate(e.made)) + "</tr>\n";
  return page("Echo areas - etrail-map", body + "</table>\n");
}
