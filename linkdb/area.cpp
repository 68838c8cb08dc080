/*
 * Sets an area's starting values and works out the room for its links.
 */
#include "linkdb/area.h"

#include <utility>

Area::Area(std::int32_t num, std::string areaTag, std::int32_t keep, std::optional<NetNode> areaRoot)
    : tag(std::move(areaTag)), number(num), keepDays(keep), deletedCount(0), newCount(0), root(areaRoot) {}

// 800 links get 800 + 100 + 64 = 964.
std::size_t listRoomFor(std::size_t count) { return count + count / 8 + 64; }
