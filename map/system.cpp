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

std::string dayText(std::uint32_t day) {
  kDate date;
  date.dayNumber = day;
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year(), date.month(), date.day());
  return text;
}
