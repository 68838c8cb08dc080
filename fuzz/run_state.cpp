#include "fuzz/run_state.h"

#include <algorithm>
#include <cstddef>
#include <tuple>
#include <vector>

#include "linkdb/harvest.h"

namespace fuzz {

Area &InputRun::addArea(std::int32_t number, const char *tag, std::int32_t keepDays) {
  Area *area = new Area(number, tag, keepDays);
  run.areas.add(area);
  return *area;
}

void checkLinkLists(const Run &run) {
  int gained = 0;
  for (int a = 0; a < run.areas.count; a++) {
    const std::vector<Link> &links = run.areas[a]->links;
    FUZZ_CHECK(static_cast<int>(links.size()) == run.areas[a]->newCount);
    gained += static_cast<int>(links.size());
    // Sorted by the fields compLink compares, equal links are neighbours;
    // comparing every pair cost the packet target a twentieth of its time.
    std::vector<Link> sorted(links);
    std::sort(sorted.begin(), sorted.end(), [](const Link &a, const Link &b) {
      return std::tie(a.toNet, a.toNode, a.fromNet, a.fromNode) < std::tie(b.toNet, b.toNode, b.fromNet, b.fromNode);
    });
    for (std::size_t i = 1; i < sorted.size(); i++) FUZZ_CHECK(!compLink(&sorted[i - 1], &sorted[i]));
  }
  FUZZ_CHECK(gained == run.totalNew());
}

}  // namespace fuzz
