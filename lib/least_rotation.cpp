/*
 * Runs two candidate starts, i and j, against each other and copies the cycle out from the one
 * left; an empty cycle stays empty.
 */
#include "lib/least_rotation.h"

#include <algorithm>

std::vector<std::uint32_t> leastRotation(const std::uint32_t *s, std::size_t length) {
  std::size_t i = 0, j = 1, k = 0;
  while (i < length && j < length && k < length) {
    std::uint32_t a = s[(i + k) % length], b = s[(j + k) % length];
    if (a == b) {
      k++;
      continue;
    }
    // After k equal values, the larger side's k + 1 starts each lose to a start of the other.
    if (a > b)
      i += k + 1;
    else
      j += k + 1;
    if (i == j) j++;
    k = 0;
  }
  std::size_t start = std::min(i, j);
  std::vector<std::uint32_t> cycle(s + start, s + length);
  cycle.insert(cycle.end(), s, s + start);
  return cycle;
}
