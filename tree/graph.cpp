#include "tree/graph.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "lib/charset.h"
#include "lib/radix_sort.h"
#include "lib/str.h"

namespace {

// The text is put together in a buffer sized for its longest form, through
// a cursor: a few hundred thousand links make millions of small pieces.
class Cursor {
 public:
  explicit Cursor(char *at) : at_(at) {}
  char *at() const { return at_; }

  template <std::size_t n>
  void put(const char (&text)[n]) {
    std::memcpy(at_, text, n - 1);
    at_ += n - 1;
  }
  void put(const char *text, std::size_t n) {
    std::memcpy(at_, text, n);
    at_ += n;
  }
  void put(char c) { *at_++ = c; }

  // value as "%d" prints it.
  void decimal(std::int32_t value) { at_ += formatDecimal(at_, value); }

  void system(std::int32_t net, std::int32_t node) {
    put('"');
    decimal(net);
    put('/');
    decimal(node);
    put('"');
  }

  // Text inside a DOT quoted string: a quote and a backslash are escaped.
  void escaped(const std::string &text) {
    for (char c : text) {
      if (c == '"' || c == '\\') put('\\');
      put(c);
    }
  }

 private:
  char *at_;
};

// The most a system's line and a link's line take.
constexpr std::size_t kSystemLine = 40;
constexpr std::size_t kLinkLine = 64;

std::int32_t daysBetween(std::uint32_t today, std::uint32_t day) {
  std::uint32_t d = today - day;
  return d < 0x80000000u ? static_cast<std::int32_t>(d) : -static_cast<std::int32_t>(~d) - 1;
}

// A 16-bit field offset so that the keys sort as the signed numbers do.
std::uint32_t fieldKey(std::int32_t v) { return static_cast<std::uint32_t>(v + 0x8000) & 0xFFFFu; }

std::uint32_t systemKey(std::int16_t net, std::int16_t node) { return fieldKey(net) << 16 | fieldKey(node); }

std::int32_t fieldOf(std::uint32_t key) { return static_cast<std::int32_t>(key & 0xFFFFu) - 0x8000; }

bool fits16(std::int32_t v) { return v >= -0x8000 && v <= 0x7FFF; }

struct Edge {
  std::uint64_t key;  // sender, then receiver
  std::uint32_t index;
};

}  // namespace

std::string graphText(const char *tag, const NetNode &root, const std::vector<Link> &links,
                      const std::vector<char> &used, std::uint32_t today) {
  std::string name;
  if (tag) appendInCharset(name, tag, std::strlen(tag), Charset::kUtf8);
  std::size_t count = links.size();

  // The systems by net, then node; the edges by sender, then receiver,
  // then list order.
  std::vector<std::uint32_t> systems;
  std::vector<Edge> edges;
  systems.reserve(2 * count);
  edges.reserve(count);
  for (std::size_t i = 0; i < count; i++) {
    const Link &link = links[i];
    std::uint32_t from = systemKey(link.fromNet, link.fromNode), to = systemKey(link.toNet, link.toNode);
    systems.push_back(from);
    systems.push_back(to);
    edges.push_back(Edge{static_cast<std::uint64_t>(from) << 32 | to, static_cast<std::uint32_t>(i)});
  }
  radixSort(
      systems, [](std::uint32_t key) { return key; }, 4);
  systems.erase(std::unique(systems.begin(), systems.end()), systems.end());
  radixSort(
      edges, [](const Edge &edge) { return edge.key; }, 8);

  std::string out(800 + 4 * name.size() + kSystemLine * systems.size() + kLinkLine * count, '\0');
  Cursor c(&out[0]);
  c.put("digraph \"");
  c.escaped(name);
  c.put("\" {\n  graph [rankdir=BT, labelloc=t, label=\"");
  c.escaped(name);
  c.put(
      "\\nlinks from sender to receiver, days since last seen\\n"
      "bold: in the report's tree, dashed: not, blue: seen today\"];\n  node [shape=box];\n  ");
  c.system(root.net, root.node);
  c.put(" [shape=doubleoctagon, style=filled, fillcolor=lightgoldenrod];\n");

  // The root, if it is one of the links' systems, stands above already.
  bool rootIsLinked = fits16(root.net) && fits16(root.node);
  std::uint32_t rootKey = rootIsLinked ? fieldKey(root.net) << 16 | fieldKey(root.node) : 0;
  for (std::uint32_t system : systems) {
    if (rootIsLinked && system == rootKey) continue;
    c.put("  ");
    c.system(fieldOf(system >> 16), fieldOf(system));
    c.put(";\n");
  }

  // In four groups, each after the defaults of its edges: those seen
  // today (most, after a run) need no attributes of their own and go one
  // line per sender, the others one line each, with their age. Within a
  // group twin records are one edge.
  static const char *const kGroups[4] = {
      "  edge [style=bold, color=blue, fontcolor=blue, label=\"0d\"];\n",
      "  edge [style=dashed, color=blue, fontcolor=blue, label=\"0d\"];\n",
      "  edge [style=bold, color=black, fontcolor=black];\n",
      "  edge [style=dashed, color=gray50, fontcolor=gray50];\n",
  };
  std::vector<const Link *> receivers;  // of one sender, seen today
  auto sendersLine = [&] {
    if (receivers.empty()) return;
    c.put("  ");
    c.system(receivers.front()->fromNet, receivers.front()->fromNode);
    c.put(" -> ");
    if (receivers.size() > 1) c.put('{');
    for (std::size_t i = 0; i < receivers.size(); i++) {
      if (i > 0) c.put(' ');
      c.system(receivers[i]->toNet, receivers[i]->toNode);
    }
    if (receivers.size() > 1) c.put('}');
    c.put(";\n");
    receivers.clear();
  };
  for (int group = 0; group < 4; group++) {
    bool seenToday = group < 2, inTree = group % 2 == 0, opened = false;
    std::uint64_t previous = 0;
    for (const Edge &edge : edges) {
      const Link &link = links[edge.index];
      std::int32_t age = daysBetween(today, link.lastSeen);
      if ((age == 0) != seenToday || (used[edge.index] != 0) != inTree) continue;
      if (opened && edge.key == previous) continue;
      if (!opened) {
        c.put(kGroups[group], std::strlen(kGroups[group]));
        opened = true;
      }
      if (seenToday) {
        if (!receivers.empty() && edge.key >> 32 != previous >> 32) sendersLine();
        receivers.push_back(&link);
      } else {
        c.put("  ");
        c.system(link.fromNet, link.fromNode);
        c.put(" -> ");
        c.system(link.toNet, link.toNode);
        c.put(" [label=\"");
        c.decimal(age);
        c.put("d\"];\n");
      }
      previous = edge.key;
    }
    sendersLine();
  }
  c.put("}\n");
  out.resize(static_cast<std::size_t>(c.at() - &out[0]));
  return out;
}

// As graphText sizes its buffer, the tag in UTF-8 and every line end
// written as two bytes.
std::uint64_t mostGraphBytes(std::size_t links, std::size_t tagBytes) {
  const std::uint64_t count = links, systems = 2 * count + 1;
  return 800 + 4 * 3 * static_cast<std::uint64_t>(tagBytes) + kSystemLine * systems + kLinkLine * count +
         (systems + count + 16);
}

void writeGraph(platform::FileSystem &files, std::uint32_t today, const Area &area, const NetNode &root,
                const std::vector<char> &used, std::string *notices) {
  char name[16], fresh[16];
  std::snprintf(name, sizeof name, "%d.dot", static_cast<int>(area.number));
  std::snprintf(fresh, sizeof fresh, "%d.dtn", static_cast<int>(area.number));
  std::string text = graphText(area.tag.c_str(), root, area.links, used, today);
  platform::writeReplacing(
      files, fresh, name, "w", false, [&](platform::File &file) { return file.write(text.data(), text.size()); },
      notices);
}
