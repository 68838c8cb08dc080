// The services that the C++ standard library gives alike on every platform.
#include <cstdlib>

#include "platform/platform.h"

namespace platform {

std::FILE *consoleOut() { return stdout; }
std::FILE *consoleErr() { return stderr; }


}  // namespace platform
