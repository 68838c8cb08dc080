#include "linkdb/run.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "lib/str.h"
#include "platform/platform.h"

Run::Run(platform::FileSystem &fileSystem) : files(fileSystem) {
  std::tm now = files.localNow();
  // tm counts months from 0 and years from 1900: tm_mon 0 and tm_year 100 give 1 and 2000.
  today.set(now.tm_mday, now.tm_mon + 1, now.tm_year + 1900);
}

// Formatted whole, however long the names in it. Its texts are ASCII but
// for the names and the system's reasons in them, which the log takes as
// they are.
void Run::complain(bool withLog, const char *fmt, ...) const {
  va_list args;
  va_start(args, fmt);
  std::string text = formatText(fmt, args);
  va_end(args);
  std::fputs(text.c_str(), platform::consoleErr());
  if (withLog && logFile) logFile->putAsGiven(text);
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
  // Silences progress only: complain does not test this switch.
  if (settings.quiet) return;
  std::fputs(text, platform::consoleOut());
  std::fflush(platform::consoleOut());
}
