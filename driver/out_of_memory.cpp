#include "driver/out_of_memory.h"

#include <cstdio>
#include <new>

#include "lib/array.h"
#include "platform/platform.h"

namespace {

// Said without allocating: memory is what ran out.
void sayOutOfMemory(Run &run) {
  static const char kText[] = "Not enough memory\n";
  std::fputs(kText, platform::consoleErr());
  if (run.logFile && run.logFile->file) {
    run.logFile->file->write(kText, sizeof kText - 1);
    run.logFile->file->flush();
  }
}

}  // namespace

int withMemoryWatched(Run &run, const std::function<int()> &body) {
  try {
    return body();
  } catch (const std::bad_alloc &) {
  } catch (const exArray &) {
  }
  sayOutOfMemory(run);
  return 8;
}
