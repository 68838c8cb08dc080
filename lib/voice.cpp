#include "lib/voice.h"

#include <cstdarg>
#include <cstdio>

#include "lib/str.h"
#include "platform/platform.h"

void Voice::say(const char *text) const {
  if (quiet_) return;
  std::fputs(text, platform::consoleOut());
  std::fflush(platform::consoleOut());
}

// Formatted whole, however long the names in it. Its texts are ASCII but
// for the names and the system's reasons in them, which the log takes as
// they are.
void Voice::complain(bool withLog, const char *fmt, ...) const {
  va_list args;
  va_start(args, fmt);
  std::string text = formatText(fmt, args);
  va_end(args);
  complainText(withLog, text);
}

void Voice::complainText(bool withLog, const std::string &text) const {
  std::fputs(text.c_str(), platform::consoleErr());
  if (withLog && log_) log_->putAsGiven(text);
}
