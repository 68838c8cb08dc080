// A system as a link database stores it, net and node signed 16 bits
// each, packed into one number: net in the high half.
#ifndef ETRAIL_LIB_NET_NODE_H
#define ETRAIL_LIB_NET_NODE_H

#include <cstdint>

// net and node are cut to their low 16 bits, as the links store them.
inline std::uint32_t packNetNode(std::int32_t net, std::int32_t node) {
  return static_cast<std::uint32_t>(static_cast<std::uint16_t>(net)) << 16 | static_cast<std::uint16_t>(node);
}
inline int netOf(std::uint32_t system) { return static_cast<std::int16_t>(system >> 16); }
inline int nodeOf(std::uint32_t system) { return static_cast<std::int16_t>(system & 0xFFFF); }

#endif
