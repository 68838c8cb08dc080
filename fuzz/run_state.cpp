#include "fuzz/run_state.h"

#include "fuzz/fuzz_support.h"
#include "linkdb/harvest.h"

namespace fuzz {

Area *addArea(std::int32_t number, const char *tag, std::int32_t keepDays) {
  Area *area = new Area(number, tag, keepDays, nullptr);
  area->links = new tArray<Link>(32);
  areas.add(area);
  return area;
}

void checkLinkLists() {
  int gained = 0;
  for (int a = 0; a < areas.count; a++) {
    const tArray<Link> &links = *areas[a]->links;
    FUZZ_CHECK(links.count == areas[a]->newCount);
    gained += links.count;
    for (int i = 0; i < links.count; i++)
      for (int j = i + 1; j < links.count; j++) FUZZ_CHECK(!compLink(links.items[i], links.items[j]));
  }
  FUZZ_CHECK(gained == totalNew);
}

}  // namespace fuzz
