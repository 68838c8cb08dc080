// etrail_reference: etrail with the plain merge and tree.
#include "bench/reference/plain_methods.h"
#include "driver/driver.h"
#include "platform/platform.h"

int main(int argc, char **argv) {
  return runEtrail(argc, argv, platform::systemFileSystem(), platform::ownPath(argc > 0 ? argv[0] : nullptr),
                   Methods{plainMerge(), plainTree()});
}
