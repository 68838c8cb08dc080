#include "driver/out_of_memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "lib/array.h"
#include "linkdb/bundle.h"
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

Run *watched = nullptr;

bool aboutMemory(const char *reason) {
  for (const char *word : {"memory", "Memory", "alloc"})
    if (std::strstr(reason, word)) return true;
  return false;
}

// The archive library ending the process, nearly always for memory: the
// run ends as it would for its own shortage. Nothing is being written
// while bundles are read but the log, which gets its entry.
[[noreturn]] void archiveLibraryEnds(const char *reason) {
  if (aboutMemory(reason)) {
    say(*watched, "Not enough memory\n");
    std::_Exit(exitCode(Status::kOutOfMemory));
  }
  char text[256];
  std::snprintf(text, sizeof text, "Internal error: %s\n", reason);
  say(*watched, text);
  std::_Exit(exitCode(Status::kInternalError));
}

// Holds the handler for the body's time.
struct ArchiveLibraryWatched {
  explicit ArchiveLibraryWatched(Run &run) {
    watched = &run;
    Bundle::onFatal(&archiveLibraryEnds);
  }
  ~ArchiveLibraryWatched() {
    Bundle::onFatal(nullptr);
    watched = nullptr;
  }
};

}  // namespace

Status withMemoryWatched(Run &run, const std::function<Status()> &body) {
  ArchiveLibraryWatched archiveLibrary(run);
  try {
    return body();
  } catch (const std::bad_alloc &) {
  } catch (const exArray &) {
  } catch (const std::exception &e) {
    char text[256];
    std::snprintf(text, sizeof text, "Internal error: %s\n", e.what());
    say(run, text);
    return Status::kInternalError;
  } catch (...) {
    say(run, "Internal error\n");
    return Status::kInternalError;
  }
  say(run, "Not enough memory\n");
  return Status::kOutOfMemory;
}
