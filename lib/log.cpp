#include "lib/log.h"

#include <cstdarg>
#include <cstring>

#include "platform/platform.h"

Log::Log(const char *name, int stamp, std::FILE *echoStream) : file(nullptr), echo(echoStream), numberFormat(0) {
  file = name ? std::fopen(name, "a") : nullptr;
  if (file && stamp) put("\n\xFE %s\n", fidodate());
}

Log::~Log() {
  if (file) std::fclose(file);
  file = nullptr;
}

Log &Log::put(const char *fmt, ...) {
  if (!file) return *this;
  va_list args;
  va_start(args, fmt);
  if (echo) {
    va_list copy;
    va_copy(copy, args);
    std::vfprintf(echo, fmt, copy);
    va_end(copy);
  }
  std::vfprintf(file, fmt, args);
  va_end(args);
  std::fflush(file);
  return *this;
}

Log &Log::operator<<(const char *text) { return put("%s", text ? text : ""); }

Log &Log::operator<<(int n) { return numberFormat == 1 ? put("%04X", static_cast<unsigned>(n)) : put("%d", n); }

char *fidodate() {
  static const char *const months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  static char buffer[20];
  std::tm now = platform::localTime();
  int month = now.tm_mon >= 0 && now.tm_mon < 12 ? now.tm_mon : 0;
  char scratch[64];
  std::snprintf(scratch, sizeof scratch, "%02d %s %02d  %02d:%02d:%02d", now.tm_mday, months[month],
                now.tm_year % 100, now.tm_hour, now.tm_min, now.tm_sec);
  std::memcpy(buffer, scratch, sizeof buffer - 1);
  buffer[sizeof buffer - 1] = '\0';
  return buffer;
}
