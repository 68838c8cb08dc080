#include "platform/ascii.h"
#include "platform/platform.h"

namespace platform {

bool wildcardMatch(const char *pattern, const char *name) {
  // Iterative matcher with one backtrack point: linear in practice and
  // free of recursion on hostile names.
  const char *starPattern = nullptr;
  const char *starName = nullptr;
  while (*name) {
    if (*pattern == '*') {
      starPattern = ++pattern;
      starName = name;
    } else if (*pattern == '?' || (*pattern && ascii::lower(*pattern) == ascii::lower(*name))) {
      ++pattern;
      ++name;
    } else if (starPattern) {
      pattern = starPattern;
      name = ++starName;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

}  // namespace platform
