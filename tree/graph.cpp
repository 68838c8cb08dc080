#include "tree/graph.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "lib/charset.h"

namespace {

using System = std::pair<std::int32_t, std::int32_t>;  // net, node

void appendSystem(std::string &out, std::int32_t net, std::int32_t node) {
  char text[32];
  int length = std::snprintf(text, sizeof text, "\"%d/%d\"", static_cast<int>(net), static_cast<int>(node));
  out.append(text, static_cast<std::size_t>(length));
}

// Text inside a DOT quoted string: a quote and a backslash are escaped.
void appendEscaped(std::string &out, const std::string &text) {
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
}

std::int32_t daysBetween(std::uint32_t today, std::uint32_t day) {
  std::uint32_t d = today - day;
  return d < 0x80000000u ? static_cast<std::int32_t>(d) : -static_cast<std::int32_t>(~d) - 1;
}

}  // namespace

std::string graphText(const char *tag, const NetNode &root, const tArray<Link> *links, const std::vector<char> &used,
                      std::uint32_t today) {
  std::string name;
  if (tag) appendInCharset(name, tag, std::strlen(tag), Charset::kUtf8);
  int count = links ? links->count : 0;

  std::string out = "digraph \"";
  appendEscaped(out, name);
  out += "\" {\n  graph [rankdir=BT, labelloc=t, label=\"";
  appendEscaped(out, name);
  out +=
      "\\nlinks from sender to receiver, days since last seen\\n"
      "bold: in the report's tree, dashed: not, blue: seen today\"];\n  node [shape=box];\n  ";
  appendSystem(out, root.net, root.node);
  out += " [shape=doubleoctagon, style=filled, fillcolor=lightgoldenrod];\n";

  std::vector<System> systems;
  systems.reserve(2 * static_cast<std::size_t>(count));
  for (int i = 0; i < count; i++) {
    const Link &link = *(*links)[i];
    systems.emplace_back(link.fromNet, link.fromNode);
    systems.emplace_back(link.toNet, link.toNode);
  }
  std::sort(systems.begin(), systems.end());
  systems.erase(std::unique(systems.begin(), systems.end()), systems.end());
  for (const System &system : systems) {
    if (system.first == root.net && system.second == root.node) continue;
    out += "  ";
    appendSystem(out, system.first, system.second);
    out += ";\n";
  }

  // By sender, then receiver, each as net and node, then list order: the
  // key holds the four 16-bit fields, offset to sort as signed numbers.
  std::vector<std::pair<std::uint64_t, int>> edges;
  edges.reserve(static_cast<std::size_t>(count));
  auto field = [](std::int16_t v) { return static_cast<std::uint64_t>(static_cast<std::int32_t>(v) + 0x8000); };
  for (int i = 0; i < count; i++) {
    const Link &link = *(*links)[i];
    edges.emplace_back(
        field(link.fromNet) << 48 | field(link.fromNode) << 32 | field(link.toNet) << 16 | field(link.toNode), i);
  }
  std::sort(edges.begin(), edges.end());
  for (const auto &edge : edges) {
    const Link &link = *(*links)[edge.second];
    std::int32_t age = daysBetween(today, link.lastSeen);
    bool inTree = used[static_cast<std::size_t>(edge.second)] != 0;
    const char *colour = age == 0 ? "blue" : inTree ? "black" : "gray50";
    out += "  ";
    appendSystem(out, link.fromNet, link.fromNode);
    out += " -> ";
    appendSystem(out, link.toNet, link.toNode);
    char attributes[96];
    int length = std::snprintf(attributes, sizeof attributes, " [label=\"%dd\", style=%s, color=%s, fontcolor=%s];\n",
                               static_cast<int>(age), inTree ? "bold" : "dashed", colour, colour);
    out.append(attributes, static_cast<std::size_t>(length));
  }
  out += "}\n";
  return out;
}

void writeGraph(Run &run, const Area &area, const NetNode &root, const std::vector<char> &used) {
  char name[16], fresh[16];
  std::snprintf(name, sizeof name, "%d.dot", static_cast<int>(area.number));
  std::snprintf(fresh, sizeof fresh, "%d.dtn", static_cast<int>(area.number));
  std::string text = graphText(area.tag, root, area.links.get(), used, run.today.dayNumber);
  platform::writeReplacing(run.files, fresh, name, "w", false,
                           [&](platform::File &file) { return file.write(text.data(), text.size()); });
}
