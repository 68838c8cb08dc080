// leastRotation: the key of a cycle of values, the same wherever the
// cycle is begun (a loop of systems in a PATH, kept by etrail and merged
// by etrail-map).
#ifndef ETRAIL_LIB_LEAST_ROTATION_H
#define ETRAIL_LIB_LEAST_ROTATION_H

#include <cstddef>
#include <cstdint>
#include <vector>

// The least of the rotations of the length values at s: two pointers
// over the candidates' starts, linear in length.
std::vector<std::uint32_t> leastRotation(const std::uint32_t *s, std::size_t length);

#endif
