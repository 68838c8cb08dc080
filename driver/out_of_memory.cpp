/*
 * Runs a body and turns what it throws into a message and an exit status. The two handlers for
 * exhausted memory are empty on purpose: control falls out of the try block to the shared message
 * and status 8 at the end.
 */
#include "driver/out_of_memory.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "lib/array.h"
#include "platform/platform.h"

namespace {

// Said without allocating: memory may be what ran out.
void say(Run &run, const char *text) {
  std::fputs(text, platform::consoleErr());
  if (run.logFile && run.logFile->file) {
    run.logFile->file->write(text, std::strlen(text));
    run.logFile->file->flush();
  }
}

constexpr int kOutOfMemory = 8;
constexpr int kInternalError = 9;

}  // namespace

int withMemoryWatched(Run &run, const std::function<int()> &body) {
  // bad_alloc derives from std::exception, so its handler must stand first, or it would count as
  // an internal error.
  try {
    return body();
  } catch (const std::bad_alloc &) {
  } catch (const exArray &) {
  } catch (const std::exception &e) {
    char text[256];
    std::snprintf(text, sizeof text, "Internal error: %s\n", e.what());
    say(run, text);
    return kInternalError;
  } catch (...) {
    say(run, "Internal error\n");
    return kInternalError;
  }
  say(run, "Not enough memory\n");
  return kOutOfMemory;
}
