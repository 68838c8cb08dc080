/*
 * Fixes the run's day once at construction, sends its messages through a Voice made afresh for
 * each call, and sums its areas' counts on demand.
 */
#include "driver/run.h"

#include <cstdarg>
#include <string>

#include "lib/str.h"

Run::Run(platform::FileSystem &fileSystem) : files(fileSystem) {
  std::tm now = files.localNow();
  // tm counts months from 0 and years from 1900, hence the additions.
  today.set(now.tm_mday, now.tm_mon + 1, now.tm_year + 1900);
}

void Run::complain(bool withLog, const char *fmt, ...) const {
  va_list args;
  va_start(args, fmt);
  std::string text = formatText(fmt, args);
  va_end(args);
  voice().complainText(withLog, text);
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

void Run::say(const char *text) const { voice().say(text); }
