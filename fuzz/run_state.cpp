#include "fuzz/run_state.h"

#include "linkdb/harvest.h"

namespace fuzz {

Area &InputRun::addArea(std::int32_t number, const char *tag, std::int32_t keepDays) {
  Area *area = new Area(number, tag, keepDays);
  area->links.reset(new tArray<Link>(32));
  run.areas.add(area);
  return *area;
}

void checkLinkLists(const Run &run) {
  int gained = 0;
  for (int a = 0; a < run.areas.count; a++) {
    const tArray<Link> &links = *run.areas[a]->links;
    FUZZ_CHECK(links.count == run.areas[a]->newCount);
    gained += links.count;
    for (int i = 0; i < links.count; i++)
      for (int j = i + 1; j < links.count; j++) FUZZ_CHECK(!compLink(links.items[i], links.items[j]));
  }
  FUZZ_CHECK(gained == run.totalNew());
}

}  // namespace fuzz
