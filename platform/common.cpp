// The services that the C++ standard library gives alike on every platform.
#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace platform {

std::FILE *consoleOut() { return stdout; }
std::FILE *consoleErr() { return stderr; }

std::string refusedLinkOnPath(const std::string &path) {
  const char *separators = kDirSeparator == '/' ? "/" : "\\/";
  for (std::size_t end = path.find_first_not_of(separators); end != std::string::npos;) {
    end = path.find_first_of(separators, end);
    std::string prefix = path.substr(0, end);
    if (!mayFollowLink(prefix)) return prefix;
    if (end != std::string::npos) end = path.find_first_not_of(separators, end);
  }
  return std::string();
}

}  // namespace platform
