/*
 * Unpacks vertices into address text, leaving out a zone or point of 0: zone 2, net 5020, node
 * 1042, point 3 gives 2:5020/1042.3.
 */
#include "map/system.h"

#include <cstdio>

#include "lib/date.h"

std::string vertexText(std::uint64_t vertex) {
  std::uint32_t system = systemOf(vertex);
  std::string text = std::to_string(netOf(system)) + "/" + std::to_string(nodeOf(system));
  if (pointOf(vertex)) text += "." + std::to_string(pointOf(vertex));
  return text;
}

std::string NodeAddress::text() const {
  std::string t = zone ? std::to_string(zone) + ":" : std::string();
  return t + vertexText(vertex());
}

