// ASCII letter case, the one folding of every layer: keywords, area tags,
// file names and wildcard patterns compare without regard to case for the
// letters A to Z only, so that bytes above 0x7F (code page 437 letters)
// never change.
#ifndef ETRAIL_PLATFORM_ASCII_H
#define ETRAIL_PLATFORM_ASCII_H

#include <cstddef>

namespace ascii {

inline char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
inline char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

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
