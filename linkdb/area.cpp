#include "linkdb/area.h"

#include "lib/str.h"

Area::Area(std::int32_t num, const char *areaTag, std::int32_t keep, Node *areaRoot)
    : tag(newStr(areaTag)),
      number(num),
      keepDays(keep),
      deletedCount(0),
      newCount(0),
      root(areaRoot),
      dbFile(nullptr),
      links(nullptr) {}
