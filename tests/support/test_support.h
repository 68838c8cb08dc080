// Helpers shared by the tests: scratch directories and whole-file I/O.
#ifndef ETRAIL_TESTS_SUPPORT_TEST_SUPPORT_H
#define ETRAIL_TESTS_SUPPORT_TEST_SUPPORT_H

#include <cstdio>
#include <ctime>
#include <map>
#include <string>

namespace etest {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::string &path() const { return path_; }
  // path() joined with a name by the platform's separator.
  std::string operator/(const std::string &name) const;

 private:
  std::string path_;
};

// A new, empty file opened for update in binary mode, as std::tmpfile
// gives one, but in a directory of the test process's own: the C
// library's shared temporary names collide when tests run in parallel
// (msvcrt's do under Wine). The caller closes it; the files go with the
// directory when the process ends.
std::FILE *scratchFile();

// Whole files, bytes unchanged.
std::string readFile(const std::string &name);
void writeFile(const std::string &name, const std::string &bytes);
bool fileExists(const std::string &name);
// Sets the time a file was last written (and read) to when; throws
// std::runtime_error when that cannot be done.
void setModified(const std::string &name, std::time_t when);
// The ordinary files below a node directory by their names relative to it
// ('/' between directories), with their bytes; the empty lock file
// etrail.bsy, which every run leaves once it entered the node, aside.
std::map<std::string, std::string> nodeFiles(const std::string &node);

// text as a file written in text mode holds it: each "\n" becomes CR LF
// on Windows.
std::string textMode(const std::string &text);

// Makes the process's local time UTC, so that a pinned clock gives the
// same local date and time on every machine.
void useUtcLocalTime();

// Sets an environment variable of the process (and the programs it
// starts); a null value removes it.
void setEnvironment(const char *name, const char *value);

// The same for the object's life; the old value comes back when it goes.
class ScopedEnv {
 public:
  ScopedEnv(const char *name, const char *value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv &) = delete;
  ScopedEnv &operator=(const ScopedEnv &) = delete;

 private:
  std::string name_, old_;
  bool had_;
};

// Makes and enters, by relative steps, directories below the current one,
// whose absolute name is here, until that name is length characters long
// (here grows with them): so long a name need not work in one call.
void descendTo(std::string &here, std::size_t length);

// The current working directory.
std::string currentDirectory();

// Today's day number (Julian Day Number minus one) from the local clock,
// computed independently of the program's calendar code.
unsigned todayDayNumber();

// The log with the 19 date characters after each start mark replaced by
// "<date>".
std::string maskLogDates(const std::string &log);

// Bytes of a 12-byte link record: to, from, lastSeen; little-endian.
std::string linkBytes(int toNet, int toNode, int fromNet, int fromNode, unsigned lastSeen);

}  // namespace etest

#endif
