// Writes the exports of a synthetic region for etrail-map's benchmark:
//   bench_map_exports DIR [NODES [AREAS_PER_NODE [AREAS]]]
// NODES exporting systems (default 1000) each carry AREAS_PER_NODE of
// AREAS echo areas (defaults 50 of 250). Each area's carriers and one
// uplink outside them are joined by a random feed tree; every carrier
// exports the whole tree with each link pointing toward itself, as PATHs
// flooding the tree would show it, so an area of c carriers gives each of
// them c links. Days go back up to 20 days from 2026-12-22.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

struct Edge {
  int a, b;  // systems, by index: carriers 0 .. c-1, the uplink c
};

std::string address(int system, int area) {
  if (system < 0) return "1/" + std::to_string(area + 1);
  return std::to_string(100 + system / 100) + "/" + std::to_string(system % 100 + 1);
}

const char *day(int back) {
  static char text[32];
  std::snprintf(text, sizeof text, "2026-12-%02d", 22 - back);
  return text;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_map_exports DIR [NODES [AREAS_PER_NODE [AREAS]]]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int nodes = argc > 2 ? std::atoi(argv[2]) : 1000, perNode = argc > 3 ? std::atoi(argv[3]) : 50,
            areas = argc > 4 ? std::atoi(argv[4]) : 250;
  ::mkdir(dir.c_str(), 0755);
  std::mt19937 random(20261222);
  // Node n carries the areas (n + k * stride) mod areas: each area the
  // same number of carriers.
  std::vector<std::vector<int>> carriers(static_cast<std::size_t>(areas));
  for (int n = 0; n < nodes; n++)
    for (int k = 0; k < perNode; k++) carriers[static_cast<std::size_t>((n + k * (areas / perNode)) % areas)].push_back(n);
  // Per area, a random tree over its carriers and uplink, and each link's age.
  std::vector<std::vector<Edge>> trees(static_cast<std::size_t>(areas));
  std::vector<std::vector<int>> ages(static_cast<std::size_t>(areas));
  for (int a = 0; a < areas; a++) {
    const int c = static_cast<int>(carriers[static_cast<std::size_t>(a)].size());
    for (int s = 0; s < c; s++) {
      std::uniform_int_distribution<int> parent(s + 1, c);
      trees[static_cast<std::size_t>(a)].push_back(Edge{s, parent(random)});
      ages[static_cast<std::size_t>(a)].push_back(random() % 10 == 0 ? static_cast<int>(random() % 20) : 0);
    }
  }
  std::vector<std::string> lines(static_cast<std::size_t>(nodes));
  for (int n = 0; n < nodes; n++) {
    std::string &text = lines[static_cast<std::size_t>(n)];
    text = "etrail-export 1\nnode 2:" + address(n, 0) + "\nmade 2026-12-22\n";
    for (int k = 0; k < perNode; k++) {
      const int a = (n + k * (areas / perNode)) % areas;
      const std::vector<int> &members = carriers[static_cast<std::size_t>(a)];
      const std::vector<Edge> &tree = trees[static_cast<std::size_t>(a)];
      const int c = static_cast<int>(members.size());
      int self = 0;
      while (members[static_cast<std::size_t>(self)] != n) self++;
      // Orient the tree toward self: neighbours by breadth-first search.
      std::vector<std::vector<int>> next(static_cast<std::size_t>(c + 1));
      for (const Edge &e : tree) {
        next[static_cast<std::size_t>(e.a)].push_back(e.b);
        next[static_cast<std::size_t>(e.b)].push_back(e.a);
      }
      std::vector<int> toward(static_cast<std::size_t>(c + 1), -2), order{self};
      toward[static_cast<std::size_t>(self)] = -1;
      for (std::size_t i = 0; i < order.size(); i++)
        for (int m : next[static_cast<std::size_t>(order[i])])
          if (toward[static_cast<std::size_t>(m)] == -2) {
            toward[static_cast<std::size_t>(m)] = order[i];
            order.push_back(m);
          }
      text += "area AREA." + std::to_string(a) + "\n";
      auto name = [&](int s) { return s == c ? address(-1, a) : address(members[static_cast<std::size_t>(s)], a); };
      for (std::size_t e = 0; e < tree.size(); e++) {
        int from = tree[e].a, to = tree[e].b;
        if (toward[static_cast<std::size_t>(from)] != to) std::swap(from, to);
        text += "link " + name(from) + " " + name(to) + " " + day(ages[static_cast<std::size_t>(a)][e]) + "\n";
      }
    }
    text += "end\n";
    std::string file = dir + "/node-" + std::to_string(n) + ".txt";
    std::FILE *f = std::fopen(file.c_str(), "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
      std::fprintf(stderr, "cannot write %s\n", file.c_str());
      return 1;
    }
    text.clear();
  }
  return 0;
}
