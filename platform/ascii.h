// ASCII letter case, the one folding of every layer: keywords, area tags,
// file names and wildcard patterns compare without regard to case for the
// letters A to Z only, so that bytes above 0x7F (code page 437 letters)
// never change.
#ifndef ETRAIL_PLATFORM_ASCII_H
#define ETRAIL_PLATFORM_ASCII_H

#include <cstddef>
#include <cstdint>

namespace ascii {

inline char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
inline char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Eight bytes at once, each as lower() turns it: for hashing long texts
// without regard to case.
inline std::uint64_t lower8(std::uint64_t bytes) {
  const std::uint64_t ones = 0x0101010101010101u;
  std::uint64_t low7 = bytes & (0x7F * ones);
  std::uint64_t fromA = low7 + (0x80 - 'A') * ones;        // top bit set from 'A' on
  std::uint64_t beyondZ = low7 + (0x80 - 'Z' - 1) * ones;  // top bit set beyond 'Z'
  std::uint64_t capitals = fromA & ~beyondZ & ~bytes & (0x80 * ones);
  return bytes | capitals >> 2;
}

// Equal NUL-terminated texts, case aside.
inline bool equal(const char *a, const char *b) {
  for (; *a && *b; a++, b++)
    if (lower(*a) != lower(*b)) return false;
  return *a == *b;
}

// Equal texts of length characters, case aside.
inline bool equal(const char *a, const char *b, std::size_t length) {
  for (std::size_t i = 0; i < length; i++)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// text begins with prefix, case aside.
inline bool startsWith(const char *text, const char *prefix) {
  for (; *prefix; text++, prefix++)
    if (!*text || lower(*text) != lower(*prefix)) return false;
  return true;
}

}  // namespace ascii

#endif
