// Systems of the map: FidoNet addresses as the links hold them.
#ifndef ETRAIL_MAP_SYSTEM_H
#define ETRAIL_MAP_SYSTEM_H

#include <cstdint>
#include <string>

#include "lib/net_node.h"


// A vertex of an area's graph: a net/node, or a point of an exporting node
// (point in the low 16 bits), so that points sort after their boss.
inline std::uint64_t vertexOf(std::uint32_t system, int point = 0) {
  return static_cast<std::uint64_t>(system) << 16 | static_cast<std::uint16_t>(point);
}
inline std::uint32_t systemOf(std::uint64_t vertex) { return static_cast<std::uint32_t>(vertex >> 16); }
inline int pointOf(std::uint64_t vertex) { return static_cast<int>(vertex & 0xFFFF); }

// "NET/NODE" or "NET/NODE.POINT".
std::string vertexText(std::uint64_t vertex);

// The exporting system of an export's node line.
struct NodeAddress {
  int zone = 0;  // 0: none given
  int net = 0, node = 0, point = 0;
  std::string text() const;  // "[Z:]NET/NODE[.POINT]"
  std::uint64_t vertex() const { return vertexOf(packNetNode(net, node), point); }
};


#endif
