// Log: the append-only diagnostics file of a run; fidodate: the local
// date and time as FidoNet message date text.
#ifndef ETRAIL_LIB_LOG_H
#define ETRAIL_LIB_LOG_H

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "lib/charset.h"
#include "platform/file_system.h"

// Appends to a text file and flushes after every entry. Each run opened
// with a stamp starts with a line end, the byte 0xFE, a blank, the
// fidodate text and a line end. A Log whose file failed to open (file is
// null) ignores every write. The first entry that cannot be written (a
// full disk) is said once on standard error: "Can not write log file
// %s\n".
class Log {
 public:
  std::unique_ptr<platform::File> file;
  std::FILE *echo;             // not owned; receives a copy of every entry
  unsigned char numberFormat;  // 1: integers in hexadecimal, else decimal
  Charset charset;             // of the file's entries, which are written in code page 437

  // The file opened on files, its stamp from files' clock.
  Log(platform::FileSystem &files, const char *name, int stamp, std::FILE *echo);
  // The same on the system's files, its stamp from platform::clockFiles().
  Log(const char *name, int stamp, std::FILE *echo);
  Log(const Log &) = delete;
  Log &operator=(const Log &) = delete;

  // Writes the start entry of a run at the given local time.
  void start(const std::tm &time);

  // fmt is a printf format; never pass outside text as fmt.
  Log &put(const char *fmt, ...)
#ifdef __GNUC__
      __attribute__((format(printf, 2, 3)))
#endif
      ;
  // Writes text literally.
  Log &operator<<(const char *text);
  // Writes text as it is, unconverted by charset: the file system's names
  // and the system's messages are bytes of their own, not code page 437.
  Log &putAsGiven(const std::string &text);
  Log &operator<<(int n);

 private:
  void write(const std::string &text, bool convert);

  std::string name_;
  bool writeFailed_ = false;
};

// "dd Mon yy  hh:mm:ss", 19 characters, in one buffer shared by all calls:
// the local date and time now, or of the given time.
char *fidodate();
char *fidodate(const std::tm &time);

#endif
