/*
 * Formats log entries, echoes them, converts them to the file's charset and appends them.
 * Formatted and literal entries meet in write, which flushes each one and reports the first
 * failure. The date text comes from a static buffer, so it must be used before the next fidodate
 * call.
 */
#include "lib/log.h"

#include <cstdarg>
#include <cstring>
#include <string>

#include "lib/str.h"
#include "platform/file_system.h"
#include "platform/platform.h"

Log::Log(platform::FileSystem &files, const char *name, int stamp, std::FILE *echoStream)
    : echo(echoStream), numberFormat(0), charset(Charset::kCp437), name_(name ? name : "") {
  if (name) file = files.open(name, "a");
  if (file && stamp) start(files.localNow());
}

// The system's files, and the clock of the code given no file system.
Log::Log(const char *name, int stamp, std::FILE *echoStream) : Log(platform::systemFileSystem(), name, 0, echoStream) {
  if (file && stamp) start(platform::clockFiles().localNow());
}

// Called from a constructor, this runs while charset is still kCp437; a charset set afterwards
// applies to later entries.
void Log::start(const std::tm &time) { put("\n\xFE %s\n", fidodate(time)); }

Log &Log::put(const char *fmt, ...) {
  if (!file) return *this;
  va_list args;
  va_start(args, fmt);
  std::string text = formatText(fmt, args);
  va_end(args);
  write(text, true);
  return *this;
}

Log &Log::putAsGiven(const std::string &text) {
  if (file) write(text, false);
  return *this;
}

void Log::write(const std::string &text, bool convert) {
  if (text.empty()) return;
  // The echo gets the text unconverted, whatever the charset.
  if (echo) std::fputs(text.c_str(), echo);
  bool written;
  if (!convert || charset == Charset::kCp437) {
    written = file->write(text.data(), text.size());
  } else {
    std::string converted;
    appendInCharset(converted, text.data(), text.size(), charset);
    written = file->write(converted.data(), converted.size());
  }
  // flush stands first so that it runs even after a failed write.
  written = file->flush() && written;
  if (!written && !writeFailed_) {
    writeFailed_ = true;
    std::fprintf(platform::consoleErr(), "Can not write log file %s\n", name_.c_str());
  }
}

// Passing text as an argument keeps a percent sign in it from being read as a format.
Log &Log::operator<<(const char *text) { return put("%s", text ? text : ""); }

Log &Log::operator<<(int n) { return numberFormat == 1 ? put("%04X", static_cast<unsigned>(n)) : put("%d", n); }

char *fidodate() { return fidodate(platform::clockFiles().localNow()); }

char *fidodate(const std::tm &now) {
  static const char *const months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  static char buffer[20];
  // A month out of range would index past the table, so it shows as Jan.
  int month = now.tm_mon >= 0 && now.tm_mon < 12 ? now.tm_mon : 0;
  char scratch[64];
  std::snprintf(scratch, sizeof scratch, "%02d %s %02d  %02d:%02d:%02d", now.tm_mday, months[month], now.tm_year % 100,
                now.tm_hour, now.tm_min, now.tm_sec);
  // Fields in their usual ranges fill exactly 19 characters; a longer text is cut to fit.
  std::memcpy(buffer, scratch, sizeof buffer - 1);
  buffer[sizeof buffer - 1] = '\0';
  return buffer;
}
