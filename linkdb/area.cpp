/*
 * Gives each area its own heap copy of the tag, which the destructor frees.
 */
#include "linkdb/area.h"

#include <utility>

#include "lib/str.h"

Area::Area(std::int32_t num, const char *areaTag, std::int32_t keep, std::unique_ptr<NetNode> areaRoot)
    : tag(newStr(areaTag)), number(num), keepDays(keep), deletedCount(0), newCount(0), root(std::move(areaRoot)) {}

Area::~Area() { delete[] tag; }
