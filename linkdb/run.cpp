#include "linkdb/run.h"

#include <cstdarg>
#include <cstdio>

#include "platform/platform.h"

Run::Run(platform::FileSystem &fileSystem) : files(fileSystem) {
  std::tm now = files.localNow();
  today.set(now.tm_mday, now.tm_mon + 1, now.tm_year + 1900);
}

void Run::complain(bool withLog, const char *fmt, ...) const {
  char text[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  std::fputs(text, platform::consoleErr());
  if (withLog && logFile) *logFile << text;
}

int Run::totalDeleted() const {
  int total = 0;
  for (int i = 0; i < areas.count; i++) total += areas[i]->deletedCount;
  return total;
}

int Run::totalNew() const {
  int total = 0;
  for (int i = 0; i < areas.count; i++) total += areas[i]->newCount;
  return total;
}

void Run::say(const char *text) const {
  if (settings.quiet) return;
  std::fputs(text, platform::consoleOut());
  std::fflush(platform::consoleOut());
}
